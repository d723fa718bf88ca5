#!/usr/bin/env node
// tuplefold as an npm package's command: the WebAssembly module beside this
// file, run under Node by the project's own WASI host, reading standard
// input.
import { runModuleFile } from './node_host.mjs';

await runModuleFile(new URL('./tuplefold.wasm', import.meta.url), ['tuplefold', ...process.argv.slice(2)]);
