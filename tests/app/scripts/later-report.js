// Reports after a pause, giving the harness time to take a screenshot.
setTimeout(() => window.quavrixHost.invoke('test_report', { title: document.title, url: location.href }), 6000);
