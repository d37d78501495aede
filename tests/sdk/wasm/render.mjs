// Runs a synth module built from the SDK's WebAssembly unit in Node.js's own WebAssembly
// runtime and WASI, through the module's exports only, as a browser host would:
//
//   node render.mjs <module.wasm> <output.f32> <pitch> <heldBlocks> <releaseBlocks> <blockSize>
//
// It makes the synth at 48 kHz, starts the note, renders heldBlocks blocks, stops the note
// and renders releaseBlocks more; every block goes to the output file as planar stereo
// float32 (the block's left samples, then its right). It then fills the note queue past
// its end and prints what the module reported, and ends the synth.
import { readFileSync, writeFileSync } from "node:fs";
import { WASI } from "node:wasi";

const [modulePath, outputPath, pitch, heldBlocks, releaseBlocks, blockSize] = process.argv.slice(2);
const frames = Number(blockSize);

const wasi = new WASI({ version: "preview1", args: [], env: {} });
// The import object spelled out: Debian 12's Node.js 18 may lack getImportObject().
const { instance } = await WebAssembly.instantiate(readFileSync(modulePath), { wasi_snapshot_preview1: wasi.wasiImport });
wasi.initialize(instance);
const api = instance.exports;

if (api.synthCreate(48000) !== 1)
    throw new Error("synthCreate failed");

const block = api.malloc(2 * frames * 4);
const blocks = Number(heldBlocks) + Number(releaseBlocks);
const output = new Float32Array(2 * frames * blocks);

api.noteOnStart(Number(pitch), 0.8, 0);

for (let b = 0; b < blocks; ++b)
{
    if (b === Number(heldBlocks))
        api.noteOnStop(Number(pitch), 0, 0);

    if (api.synthProcess2(block, frames) !== frames)
        throw new Error("synthProcess2 rendered a short block");

    output.set(new Float32Array(api.memory.buffer, block, 2 * frames), 2 * frames * b);
}

writeFileSync(outputPath, Buffer.from(output.buffer));

// The queue holds 1,024 events a block; the rest are dropped and counted.
let dropped = 0;
for (let e = 0; e < 1100; ++e)
    dropped = api.noteOnStart(60, 0.5, 0);

console.log(`dropped ${dropped}`);
console.log(`shared before a buffer ${api.synthProcessShared(frames)}`);
console.log(`controls ${api.getControlCount()}`);

api.free(block);
api.synthDestroy();
