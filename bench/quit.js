// Injected by bench/harness.py to learn how the application starts (its
// renderer choice is printed on stderr): quits at once.
quavrixHost.invoke('test_report', {});
