// placeholder: filled in by the practice-controller work
export function setRenderer() {}
export function installChipHandlers() {}
export function installSpaceKey() {}
export function doRandom() {}
export function doRenderNext() {}
export function doSetMode() {}
export function doSelectAll() {}
export function doClearAll() {}
