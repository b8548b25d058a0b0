'use strict';
// Chart data from Natural Earth (npm package world-atlas) and the routeing measures:
//   node make_charts.js DATA_SOURCE_DIR NODE_MODULES_DIR OUTPUT_DIR
// writes OUTPUT_DIR/world/world.bin (coarse land, 1:50m), OUTPUT_DIR/map/map.bin (land of the
// vector chart "map", 1:10m), OUTPUT_DIR/borders.bin (country borders, 1:10m, for the chart file
// made by tdw-mapvec) and OUTPUT_DIR/objects/routeing.txt (routeing marks).
const fs = require('fs');
const path = require('path');
const topo = require('./topo.js');
const coast = require('./coast.js');
const routeing = require('./routeing.js');

function landFile(atlasDir, name) {
  const t = topo.readTopology(path.join(atlasDir, `${name}.json`));
  const polygons = topo.polygonsOf(t.objects.land, topo.decodeArcs(t));
  return coast.coastFile(coast.prepareRings(polygons));
}

// Land borders between countries (arcs two countries share), as polylines in the coast file's
// record form; a line is broken where it would jump over the antimeridian.
function borderFile(atlasDir) {
  const t = topo.readTopology(path.join(atlasDir, 'countries-10m.json'));
  const arcs = topo.decodeArcs(t);
  const lines = [];
  for (const a of topo.meshArcs(t, 'countries', true)) {
    let current = [];
    for (const p of arcs[a]) {
      const last = current[current.length - 1];
      if (last && Math.abs(p[0] - last[0]) > 180) {
        if (current.length > 1) lines.push(current);
        current = [];
      }
      current.push(p);
    }
    if (current.length > 1) lines.push(current);
  }
  return coast.lineFile(lines);
}

function write(file, bytes) {
  fs.mkdirSync(path.dirname(file), { recursive: true });
  fs.writeFileSync(file, bytes);
}

function main() {
  const [srcDir, modulesDir, outDir] = process.argv.slice(2);
  if (!srcDir || !modulesDir || !outDir) {
    console.error('usage: node make_charts.js DATA_SOURCE_DIR NODE_MODULES_DIR OUTPUT_DIR');
    process.exit(2);
  }
  const atlas = path.join(modulesDir, 'world-atlas');
  if (!fs.existsSync(path.join(atlas, 'land-10m.json'))) {
    console.error(`make_charts: ${atlas} is missing; run scripts/setup.sh to install the npm packages`);
    process.exit(1);
  }
  fs.rmSync(outDir, { recursive: true, force: true });
  for (const [name, file] of [['land-50m', 'world/world.bin'], ['land-10m', 'map/map.bin']]) {
    const f = landFile(atlas, name);
    write(path.join(outDir, file), f.bytes);
    console.log(`make_charts: ${file}: ${f.records} polygons, ${f.vertices} vertices`);
  }
  const borders = borderFile(atlas);
  write(path.join(outDir, 'borders.bin'), borders.bytes);
  console.log(`make_charts: borders.bin: ${borders.records} lines, ${borders.vertices} vertices`);
  const schemes = routeing.readRouteing(path.join(srcDir, 'charts', 'routeing.txt'));
  write(path.join(outDir, 'objects', 'routeing.txt'), routeing.objectRecords(schemes));
}

main();
