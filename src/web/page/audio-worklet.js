// Plays the machine's samples as they come from the page, in order; a queue
// that runs dry plays silence. It reports how many samples it has played,
// which is the clock the page runs the machine by.
class QuibelSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.offset = 0;
    this.played = 0;
    this.underruns = 0;
    this.quanta = 0;
    this.port.onmessage = (e) => this.chunks.push(e.data);
  }
  process(inputs, outputs) {
    const out = outputs[0][0];
    let i = 0;
    while (i < out.length && this.chunks.length > 0) {
      const chunk = this.chunks[0];
      const n = Math.min(out.length - i, chunk.length - this.offset);
      out.set(chunk.subarray(this.offset, this.offset + n), i);
      i += n;
      this.offset += n;
      if (this.offset === chunk.length) {
        this.chunks.shift();
        this.offset = 0;
      }
    }
    if (i < out.length) {
      out.fill(0, i);
      if (this.played > 0) this.underruns++;
    }
    for (let c = 1; c < outputs[0].length; c++) outputs[0][c].set(out);
    this.played += out.length;
    // Every fourth quantum (25.6 ms at 20 kHz): often enough for the page
    // to keep its 50 ms ahead, rarely enough to cost little.
    if (++this.quanta % 4 === 0) this.port.postMessage({ played: this.played, underruns: this.underruns });
    return true;
  }
}
registerProcessor('quibel-sound', QuibelSound);
