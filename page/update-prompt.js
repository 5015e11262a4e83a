// placeholder: filled in by the update prompt work
export function checkForUpdates() {}
