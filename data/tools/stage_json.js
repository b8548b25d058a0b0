'use strict';
// Lays out the members of json.dat in one folder: the hand-kept tables are copied, ports.json is
// made from the seaport list and poly.json from the routeing measures. Usage: node stage_json.js DATA_SOURCE_DIR OUTPUT_DIR
const fs = require('fs');
const path = require('path');
const { readPorts, portsJson } = require('./ports.js');
const { readRouteing, polyJson } = require('./routeing.js');

function copyTree(from, to) {
  fs.mkdirSync(to, { recursive: true });
  for (const entry of fs.readdirSync(from, { withFileTypes: true })) {
    const src = path.join(from, entry.name);
    const dst = path.join(to, entry.name);
    if (entry.isDirectory()) copyTree(src, dst);
    else if (entry.isFile()) fs.copyFileSync(src, dst);
  }
}

function main() {
  const [srcDir, outDir] = process.argv.slice(2);
  if (!srcDir || !outDir) {
    console.error('usage: node stage_json.js DATA_SOURCE_DIR OUTPUT_DIR');
    process.exit(2);
  }
  fs.rmSync(outDir, { recursive: true, force: true });
  copyTree(path.join(srcDir, 'json'), outDir);
  // Parsing each copied table once catches a broken hand edit at build time.
  for (const name of ['cinfo.json', 'types.json', 'lang/langs.json']) {
    JSON.parse(fs.readFileSync(path.join(outDir, name), 'utf8'));
  }
  const countries = JSON.parse(fs.readFileSync(path.join(srcDir, 'json', 'cinfo.json'), 'utf8'));
  const ports = readPorts(path.join(srcDir, 'ports', 'seaports.txt'));
  fs.writeFileSync(path.join(outDir, 'ports.json'), portsJson(ports, countries));
  const schemes = readRouteing(path.join(srcDir, 'charts', 'routeing.txt'));
  fs.writeFileSync(path.join(outDir, 'poly.json'), polyJson(schemes));
}

main();
