// Pixels of the program's window as the X server shows them: a screenshot of the window's client
// area (ImageMagick's import), read back as plain RGB. Page coordinates are window coordinates,
// since the webview fills the client area at a device pixel ratio of 1.
import { execFileSync } from 'node:child_process';
import { rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { geometry } from './program.mjs';

let shots = 0;

// Takes a screenshot of the window now; returns its file and a reader of its pixels.
export function windowShot(windowId, name = 'window') {
  const g = geometry(windowId);
  const file = path.join(os.tmpdir(), `zorvel-${name}-${process.pid}-${++shots}.png`);
  execFileSync('import', ['-window', 'root', '-crop', `${g.width}x${g.height}+${g.x}+${g.y}`, '+repage', file]);
  const rgb = execFileSync('convert', [file, '-depth', '8', 'rgb:-'], { maxBuffer: 64 * 1024 * 1024 });
  const at = (x, y) => {
    const i = (Math.round(y) * g.width + Math.round(x)) * 3;
    return [rgb[i], rgb[i + 1], rgb[i + 2]];
  };
  return { file, width: g.width, height: g.height, at };
}

// The largest difference of one colour channel.
export const distance = (a, b) => Math.max(...a.map((v, i) => Math.abs(v - b[i])));

// Takes screenshots until `ready(shot)` holds: the webview paints some frames late under Xvfb.
export async function shotWhen(windowId, name, ready, { timeoutMs = 15000 } = {}) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const shot = windowShot(windowId, name);
    if (ready(shot)) return shot;
    // The last one stays for a person to look at.
    if (Date.now() > deadline) throw new Error(`the window never showed what was awaited (${shot.file})`);
    rmSync(shot.file, { force: true });
    await new Promise((r) => setTimeout(r, 200));
  }
}
