// A recording default handler for http, https, mailto and tel in a temporary HOME: whatever the
// system is asked to open is appended to <home>/opened.txt instead of starting a browser.
import { writeFileSync, readFileSync, existsSync, chmodSync } from 'node:fs';
import path from 'node:path';

const schemes = ['http', 'https', 'mailto', 'tel'];

export function installRecorder(home) {
  const script = path.join(home, 'recorder.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> "${path.join(home, 'opened.txt')}"\n`);
  chmodSync(script, 0o755);
  writeFileSync(
    path.join(home, '.local/share/applications/recorder.desktop'),
    [
      '[Desktop Entry]',
      'Type=Application',
      'Name=Recorder',
      `Exec=${script} %u`,
      `MimeType=${schemes.map((s) => `x-scheme-handler/${s};`).join('')}`,
      'NoDisplay=true',
      '',
    ].join('\n'),
  );
  writeFileSync(
    path.join(home, '.config/mimeapps.list'),
    ['[Default Applications]', ...schemes.map((s) => `x-scheme-handler/${s}=recorder.desktop`), ''].join('\n'),
  );
}

export function opened(home) {
  const file = path.join(home, 'opened.txt');
  return existsSync(file) ? readFileSync(file, 'utf8').split('\n').filter(Boolean) : [];
}
