// placeholder: filled in by the metronome work
export function initMetronome() {}
export function doToggleMetronome() {}
export function doSetBarsPerChord() {}
