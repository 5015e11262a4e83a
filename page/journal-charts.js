// The journal's two pictures, drawn as SVG by the page (no charting library:
// a grid of rectangles and thirty bars need ~150 lines, follow the theme's
// tokens directly, and add nothing to load). Each returns the markup of a new
// <svg> from the figures of journal-core.js, which the view parses in one go:
// building the same through hundreds of DOM calls took WebKitGTK 20-40 ms.
// Every text and attribute value is escaped.
import { ROOT_DISPLAY, QUALITY_LABELS } from './theory.js';
// Colour scale of the heat map, log-spaced: green at FAST_MS and below, red
// at SLOW_MS and above.
const FAST_MS = 1000;
const SLOW_MS = 8000;

const ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
export const escapeMarkup = (value) => String(value).replace(/[&<>"']/g, (c) => ESCAPES[c]);

// el('rect', { x: 1 }) -> '<rect x="1"/>'; children are markup already.
function el(name, attrs = {}, ...children) {
  const list = Object.entries(attrs).map(([k, v]) => ` ${k}="${escapeMarkup(v)}"`).join('');
  return children.length ? `<${name}${list}>${children.join('')}</${name}>` : `<${name}${list}/>`;
}
const text = (attrs, content) => el('text', attrs, escapeMarkup(content));
const title = (content) => el('title', {}, escapeMarkup(content));

export const seconds = (ms) => `${(ms / 1000).toFixed(ms < 10000 ? 1 : 0)} s`;

function speedHue(ms) {
  const x = (Math.log(ms) - Math.log(FAST_MS)) / (Math.log(SLOW_MS) - Math.log(FAST_MS));
  return Math.round(140 * (1 - Math.min(1, Math.max(0, x))));
}

const CELL_W = 44;
const CELL_H = 24;
const LABEL_W = 64;
const HEAD_H = 20;

// map: heatMap() of journal-core.
export function heatMapSvg(map) {
  const width = LABEL_W + CELL_W * map.roots.length;
  const height = HEAD_H + CELL_H * map.rows.length + 34;
  const parts = [];
  map.roots.forEach((root, i) => {
    parts.push(text({ x: LABEL_W + CELL_W * i + CELL_W / 2, y: 14, class: 'jc-axis', 'text-anchor': 'middle' },
      ROOT_DISPLAY[root]));
  });
  map.rows.forEach((row, r) => {
    const y = HEAD_H + CELL_H * r;
    parts.push(text({ x: LABEL_W - 8, y: y + 16, class: 'jc-axis', 'text-anchor': 'end' }, QUALITY_LABELS[row.quality]));
    row.cells.forEach((cell, i) => {
      const x = LABEL_W + CELL_W * i;
      // One rectangle (carrying the cell's figures) and its count per cell:
      // the fewer nodes, the faster the view opens in WebKitGTK.
      const rect = {
        x: x + 1, y: y + 1, width: CELL_W - 2, height: CELL_H - 2, rx: 4,
        class: 'jc-cell', 'data-root': cell.root, 'data-quality': cell.quality,
      };
      if (cell.count === 0) {
        parts.push(el('rect', { ...rect, class: 'jc-cell jc-empty' }));
        return;
      }
      rect['data-count'] = cell.count;
      if (cell.median === null) {
        rect.class = 'jc-cell jc-unanswered';
      } else {
        rect['data-median'] = cell.median;
        rect.style = `fill: hsl(${speedHue(cell.median)} 62% var(--jc-lightness))`;
      }
      parts.push(el('rect', rect));
      parts.push(text({
        x: x + CELL_W / 2, y: y + 16, class: cell.median === null ? 'jc-count jc-count-unanswered' : 'jc-count',
        'text-anchor': 'middle',
      }, cell.count));
    });
  });
  // Legend: the colour scale from fast to slow.
  const ly = HEAD_H + CELL_H * map.rows.length + 12;
  const steps = 8;
  for (let i = 0; i < steps; i++) {
    const ms = FAST_MS * (SLOW_MS / FAST_MS) ** (i / (steps - 1));
    parts.push(el('rect', {
      x: LABEL_W + i * 22, y: ly, width: 20, height: 10, rx: 2,
      style: `fill: hsl(${speedHue(ms)} 62% var(--jc-lightness))`,
    }));
  }
  parts.push(text({ x: LABEL_W - 8, y: ly + 9, class: 'jc-axis', 'text-anchor': 'end' }, seconds(FAST_MS)));
  parts.push(text({ x: LABEL_W + steps * 22 + 4, y: ly + 9, class: 'jc-axis' }, `${seconds(SLOW_MS)}+`));
  return el('svg', {
    xmlns: 'http://www.w3.org/2000/svg', class: 'journal-heat', viewBox: `0 0 ${width} ${height}`, width, height, role: 'img',
  }, ...parts);
}

const CHART_W = 560;
const CHART_H = 190;
const PAD = { left: 34, right: 40, top: 12, bottom: 26 };

function niceTop(value) {
  if (value <= 5) return 5;
  const step = 10 ** Math.floor(Math.log10(value));
  return Math.ceil(value / step) * step;
}

// series: dailySeries() of journal-core. Bars: chords answered (left axis);
// dots joined by a line: median time (right axis).
export function dayChartSvg(series) {
  const plotW = CHART_W - PAD.left - PAD.right;
  const plotH = CHART_H - PAD.top - PAD.bottom;
  const slot = plotW / series.length;
  const countTop = niceTop(Math.max(0, ...series.map((d) => d.answered)));
  const timeTop = niceTop(Math.max(1, ...series.map((d) => (d.median ?? 0) / 1000)));
  const yCount = (n) => PAD.top + plotH * (1 - n / countTop);
  const yTime = (ms) => PAD.top + plotH * (1 - ms / 1000 / timeTop);
  const parts = [];

  for (const f of [0, 0.5, 1]) {
    const y = PAD.top + plotH * (1 - f);
    parts.push(el('line', { x1: PAD.left, x2: PAD.left + plotW, y1: y, y2: y, class: 'jc-grid' }));
    parts.push(text({ x: PAD.left - 6, y: y + 4, class: 'jc-axis', 'text-anchor': 'end' }, countTop * f));
    parts.push(text({ x: PAD.left + plotW + 6, y: y + 4, class: 'jc-axis jc-time-axis' }, `${timeTop * f} s`));
  }
  const points = [];
  series.forEach((d, i) => {
    const x = PAD.left + slot * i;
    if (d.answered > 0) {
      parts.push(el('rect', {
        x: x + slot * 0.15, y: yCount(d.answered), width: slot * 0.7, height: yCount(0) - yCount(d.answered),
        rx: 2, class: 'jc-bar', 'data-day': d.day, 'data-answered': d.answered,
      }, title(`${d.day}: ${d.answered} · ${d.median === null ? '–' : seconds(d.median)}`)));
    }
    if (d.median !== null) points.push([x + slot / 2, yTime(d.median)]);
    // A date under every fifth day, counted back from today.
    if ((series.length - 1 - i) % 5 === 0) {
      parts.push(text({ x: x + slot / 2, y: CHART_H - 8, class: 'jc-axis', 'text-anchor': 'middle' },
        d.day.slice(5).replace('-', '/')));
    }
  });
  if (points.length > 1) {
    parts.push(el('polyline', { points: points.map((p) => p.join(',')).join(' '), class: 'jc-line' }));
  }
  for (const [x, y] of points) parts.push(el('circle', { cx: x, cy: y, r: 3, class: 'jc-dot' }));
  return el('svg', {
    xmlns: 'http://www.w3.org/2000/svg', class: 'journal-days', viewBox: `0 0 ${CHART_W} ${CHART_H}`,
    width: CHART_W, height: CHART_H, role: 'img',
  }, ...parts);
}
