// Starts Web Audio, which makes the web process set up GStreamer and scan its
// plugin path, then reports.
(async () => {
  const context = new AudioContext();
  const tone = context.createOscillator();
  tone.connect(context.destination);
  tone.start();
  await Promise.race([context.resume(), new Promise((resolve) => setTimeout(resolve, 3000))]);
  tone.stop();
  await window.quavrixHost.invoke('test_report', { state: context.state });
})().catch((err) => window.quavrixHost.invoke('test_report', { error: String(err) }));
