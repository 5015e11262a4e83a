// Leaves the app running (no report) so the harness can act on the window.
window.__quavrixTestLoaded = true;
