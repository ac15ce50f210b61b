// Invocations from the page under test: `call` gives {ok, value} with the rejection as a text;
// `value` and `refusal` assert which way it went. Arguments are an object, or a script
// expression as a string (for raw bytes). `pageOf` gives the current page: a reload replaces it.
import assert from 'node:assert/strict';

export function invoker(pageOf) {
  const call = (command, args = {}) =>
    pageOf().evaluate(
      `window.__shell.invoke(${JSON.stringify(command)}, ${typeof args === 'string' ? args : JSON.stringify(args)}).then(v => ({ ok: true, value: v }), e => ({ ok: false, value: String(e) }))`,
    );
  const value = async (command, args) => {
    const answer = await call(command, args);
    assert.equal(answer.ok, true, `${command}: ${answer.value}`);
    return answer.value;
  };
  const refusal = async (command, args) => {
    const answer = await call(command, args);
    assert.equal(answer.ok, false, `${command} answered ${JSON.stringify(answer.value)}`);
    return answer.value;
  };
  return { call, value, refusal };
}
