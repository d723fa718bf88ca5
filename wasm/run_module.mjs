// Starts a WASI module built by the wasi presets as if it were a program:
// `node run_module.mjs MODULE.wasm ARGUMENTS...`. The program is told its
// name without the .wasm suffix; the environment variables that GoogleTest
// reads are passed on.
import path from 'node:path';

import { runModuleFile } from './node_host.mjs';

const [modulePath, ...args] = process.argv.slice(2);
const env = Object.entries(process.env)
  .filter(([name]) => name.startsWith('GTEST_') || name.startsWith('TUPLEGEN_'))
  .map(([name, value]) => `${name}=${value}`);
await runModuleFile(modulePath, [path.basename(modulePath, '.wasm'), ...args], { env });
