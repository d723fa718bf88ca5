#!/usr/bin/env node
// tuplegen as an npm package's command: the WebAssembly module beside this
// file, run under Node by the project's own WASI host.
import { runModuleFile } from './node_host.mjs';

await runModuleFile(new URL('./tuplegen.wasm', import.meta.url), ['tuplegen', ...process.argv.slice(2)]);
