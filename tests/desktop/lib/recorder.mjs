// A recording default handler for http, https, mailto and tel in a temporary HOME: whatever the
// system is asked to open is appended to <home>/opened.txt instead of starting a browser, and,
// with the startup id or activation token it was given, to <home>/launches.txt. With
// `startupNotify` its desktop entry asks for startup notification, as browsers' entries do.
import { writeFileSync, readFileSync, existsSync, chmodSync } from 'node:fs';
import path from 'node:path';

const schemes = ['http', 'https', 'mailto', 'tel'];

export function installRecorder(home, { startupNotify = false } = {}) {
  const script = path.join(home, 'recorder.sh');
  writeFileSync(
    script,
    [
      '#!/bin/sh',
      `printf '%s\\t%s\\t%s\\n' "$1" "$DESKTOP_STARTUP_ID" "$XDG_ACTIVATION_TOKEN" >> "${path.join(home, 'launches.txt')}"`,
      `printf '%s\\n' "$1" >> "${path.join(home, 'opened.txt')}"`,
      '',
    ].join('\n'),
  );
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
      ...(startupNotify ? ['StartupNotify=true'] : []),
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

// Each launch as { url, startupId, token }: the DESKTOP_STARTUP_ID and XDG_ACTIVATION_TOKEN that
// the handler found in its environment, '' where it found none.
export function launches(home) {
  const file = path.join(home, 'launches.txt');
  if (!existsSync(file)) return [];
  return readFileSync(file, 'utf8')
    .split('\n')
    .filter(Boolean)
    .map((line) => {
      const [url, startupId, token] = line.split('\t');
      return { url, startupId, token };
    });
}
