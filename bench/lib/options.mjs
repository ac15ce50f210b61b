// What every benchmark script starts with: the top of the tree, and its --name=value options.
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const top = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');

// The command line's --name=value arguments as an object; anything else is refused.
export function benchOptions(argv = process.argv.slice(2)) {
  return Object.fromEntries(
    argv.map((arg) => {
      const m = arg.match(/^--([a-z-]+)=(.*)$/);
      if (!m) throw new Error(`unknown argument ${arg}`);
      return [m[1], m[2]];
    }),
  );
}
