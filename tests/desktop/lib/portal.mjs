// The loopback portal of the portal test build: an HTTPS server on the fixed origin that build
// was given, certified by the test CA compiled into its relay. It records every request it gets.
import https from 'node:https';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { startProgram } from './program.mjs';

export const PORTAL_PORT = 47443;
export const PORTAL_ORIGIN = `https://127.0.0.1:${PORTAL_PORT}`;

const fixtures = path.join(path.dirname(fileURLToPath(import.meta.url)), '../../fixtures/portal');

// `respond(req, body, res)` answers each request; `requests` lists what arrived, oldest first.
export async function startPortal(respond) {
  const requests = [];
  const server = https.createServer(
    { key: readFileSync(path.join(fixtures, 'server.key')), cert: readFileSync(path.join(fixtures, 'server.pem')) },
    (req, res) => {
      const chunks = [];
      req.on('data', (c) => chunks.push(c));
      req.on('end', () => {
        const body = Buffer.concat(chunks);
        requests.push({ method: req.method, url: req.url, headers: req.headers, body: body.toString('utf8') });
        respond(req, body, res);
      });
    },
  );
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(PORTAL_PORT, '127.0.0.1', resolve);
  });
  return {
    requests,
    close: () => new Promise((r) => server.close(r)),
  };
}

// The program built with the loopback portal origin; the runner names it in ZORVEL_PORTAL_BIN.
export function startPortalProgram(options = {}) {
  const bin = process.env.ZORVEL_PORTAL_BIN;
  if (!bin) throw new Error('ZORVEL_PORTAL_BIN is not set: run the tests through tests/desktop/run');
  return startProgram({ ...options, bin });
}
