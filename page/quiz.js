// placeholder: filled in by the quiz work
export function wrapRender(draw) { return draw; }
export function checkChord() {}
export function doSetCheckMode() {}
