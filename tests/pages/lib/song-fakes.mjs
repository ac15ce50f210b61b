// Fakes of the outside services on the road of one song (exchange rate, ElevenLabs), answered
// through context.route, and small helpers that the song-road tests share.

export const FX_URL = 'https://api.frankfurter.dev/v1/latest?from=USD&to=EUR';
export const EL_HOST = 'https://api.elevenlabs.io';
export const MUSIC_URL = `${EL_HOST}/v1/music?output_format=mp3_44100_128`;
export const SUBSCRIPTION_URL = `${EL_HOST}/v1/user/subscription`;

const CORS = { 'access-control-allow-origin': '*' };

// An ElevenLabs key record as the key store keeps it.
export function elKey(id, key = 'sk_0123456789abcdef', label = 'Studio') {
  return { id, p: 'elevenlabs', key, label };
}

export function json(route, body, status = 200) {
  return route.fulfill({ status, headers: { ...CORS, 'content-type': 'application/json' }, body: JSON.stringify(body) });
}

// The day's rate: { eur, date } answers it, 'fail' aborts the request. Returns the request log.
export async function fakeRate(ctx, answer) {
  const seen = [];
  await ctx.route(FX_URL, (route) => {
    seen.push(route.request());
    if (answer === 'fail') {
      return route.abort();
    }
    return json(route, { amount: 1, base: 'USD', date: answer.date, rates: { EUR: answer.eur } });
  });
  return seen;
}

// The subscription request; handler(route, request) answers it. Returns the request log.
export async function fakeSubscription(ctx, handler) {
  const seen = [];
  await ctx.route(SUBSCRIPTION_URL, (route) => {
    seen.push(route.request());
    return handler(route, route.request());
  });
  return seen;
}

export const subscription = (body, status = 200) => (route) => json(route, body, status);

// The music request; handler(route, request) answers it. Returns the request log.
export async function fakeMusic(ctx, handler) {
  const seen = [];
  await ctx.route(MUSIC_URL, (route) => {
    seen.push(route.request());
    return handler(route, route.request());
  });
  return seen;
}

export const mp3 = (bytes) => (route) =>
  route.fulfill({ status: 200, headers: { ...CORS, 'content-type': 'audio/mpeg' }, body: bytes });

export { CORS };

// Polls fn in the page until it returns a truthy value.
export function until(page, fn, arg) {
  return page.waitForFunction(fn, arg, { timeout: 5000 });
}

// Waits in the test until cond() holds (for state kept on the test's side, such as request logs).
export async function settled(cond, timeout = 5000) {
  const end = Date.now() + timeout;
  while (!cond()) {
    if (Date.now() > end) {
      throw new Error('condition not reached in time');
    }
    await new Promise((r) => setTimeout(r, 20));
  }
}
