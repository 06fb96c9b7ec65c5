// A second HLS parser over the master playlist target's copies: runs the target over a corpus
// with OMBREL_FUZZ_DUMP set, parses every copy it wrote with m3u8-parser and checks that every URI
// that parser finds names the device over http(s). Without m3u8-parser (scripts/setup installs
// it with npm) the test fails, or shows as skipped under OMBREL_ALLOW_SKIPS=1.
//
//   node m3u8_oracle.mjs TARGET [TARGET-ARGUMENTS...] CORPUS...
import { spawnSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

let Parser;
try {
  ({ Parser } = await import('m3u8-parser'));
} catch {
  // As every test that needs something the machine lacks: skipped only where that is allowed.
  if (process.env.OMBREL_ALLOW_SKIPS === '1') {
    console.log('missing from this machine: m3u8-parser (scripts/setup installs it)');
    process.exit(0);
  }
  console.log('this test needs m3u8-parser, which scripts/setup installs '
              + '(set OMBREL_ALLOW_SKIPS=1 to skip it instead)');
  process.exit(1);
}

const [target, ...args] = process.argv.slice(2);
const dump = mkdtempSync(join(tmpdir(), 'm3u8-oracle-'));
try {
  const run = spawnSync(target, args, {
    env: { ...process.env, OMBREL_FUZZ_DUMP: dump },
    stdio: ['ignore', 'ignore', 'inherit'],
  });
  if (run.status !== 0) {
    console.log(`the target failed (${run.status ?? run.signal})`);
    process.exit(1);
  }

  const bare = (host) => host.replace(/^\[|\]$/g, '').toLowerCase();
  // Every string under a key that names a URI, anywhere in the parsed manifest.
  const urisOf = (value, key = '', out = []) => {
    if (typeof value === 'string') {
      if (/uri$/i.test(key)) out.push(value);
    } else if (value && typeof value === 'object') {
      for (const [k, v] of Object.entries(value)) urisOf(v, Array.isArray(value) ? key : k, out);
    }
    return out;
  };

  let copies = 0;
  let failures = 0;
  for (const name of readdirSync(dump)) {
    const { host, text } = JSON.parse(readFileSync(join(dump, name), 'utf8'));
    if (!text) continue;
    ++copies;
    const parser = new Parser();
    parser.push(text);
    parser.end();
    for (const uri of urisOf(parser.manifest)) {
      let url;
      try {
        url = new URL(uri); // no base: a relative URI would resolve against the copy's folder
      } catch {
        url = null;
      }
      if (!url || !['http:', 'https:'].includes(url.protocol) || bare(url.hostname) !== bare(host)) {
        console.log(`${name}: m3u8-parser reads ${JSON.stringify(uri)}, not on ${host}`);
        ++failures;
      }
    }
  }
  console.log(`m3u8-parser read ${copies} rewritten masters: ${copies - failures} passed, ${failures} failed`);
  process.exit(failures === 0 ? 0 : 1);
} finally {
  rmSync(dump, { recursive: true, force: true });
}
