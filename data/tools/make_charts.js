'use strict';
// Chart data from Natural Earth (npm package world-atlas) and the routeing measures:
//   node make_charts.js DATA_SOURCE_DIR NODE_MODULES_DIR OUTPUT_DIR
// writes OUTPUT_DIR/world/world.bin (coarse land, 1:50m), OUTPUT_DIR/map/map.bin (land of the
// vector chart "map", 1:10m), OUTPUT_DIR/borders.bin (country borders, 1:10m, for the chart file
// made by tdw-mapvec), OUTPUT_DIR/objects/routeing.txt (routeing marks) and the files of the Danube
// river chart (danube.js).
// The fine land and the borders come from one topology (the countries), so that where a landmass
// has to be drawn as several polygons they meet along borders, and the chart's border lines
// cover the edges there.
const fs = require('fs');
const path = require('path');
const topo = require('./topo.js');
const coast = require('./coast.js');
const faces = require('./faces.js');
const routeing = require('./routeing.js');
const danube = require('./danube.js');

// Room left in a record for the points that cuts at the antimeridian add.
const GROUP_MARGIN = 100;

// Coarse land: the land polygons of the topology as they are.
function coarseLandFile(atlasDir, name) {
  const t = topo.readTopology(path.join(atlasDir, `${name}.json`));
  const polygons = topo.polygonsOf(t.objects.land, topo.dropStraightRuns(topo.decodeArcs(t)));
  return coast.coastFile(coast.prepareRings(polygons));
}

// Fine land: the countries of the topology, a landmass at a time or in groups of countries.
function fineLandPolygons(t, arcs) {
  return faces.landPolygons(t, 'countries', arcs, coast.MAX_VERTICES - GROUP_MARGIN);
}

// Land borders between countries (arcs two countries share), as polylines in the coast file's
// record form; a line is broken where it would jump over the antimeridian.
function borderFile(t, arcs) {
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
  if (!fs.existsSync(path.join(atlas, 'countries-10m.json'))) {
    console.error(`make_charts: ${atlas} is missing; configure the build again (cmake -S . -B BUILD) to install the npm packages`);
    process.exit(1);
  }
  fs.rmSync(outDir, { recursive: true, force: true });
  const countries = topo.readTopology(path.join(atlas, 'countries-10m.json'));
  const arcs = topo.dropStraightRuns(topo.decodeArcs(countries));
  const fine = fineLandPolygons(countries, arcs);
  const lands = [['world/world.bin', coarseLandFile(atlas, 'land-50m')],
    ['map/map.bin', coast.coastFile(coast.prepareRings(fine))]];
  for (const [file, f] of lands) {
    write(path.join(outDir, file), f.bytes);
    console.log(`make_charts: ${file}: ${f.records} polygons, ${f.vertices} vertices`);
  }
  const borders = borderFile(countries, arcs);
  write(path.join(outDir, 'borders.bin'), borders.bytes);
  console.log(`make_charts: borders.bin: ${borders.records} lines, ${borders.vertices} vertices`);
  const schemes = routeing.readRouteing(path.join(srcDir, 'charts', 'routeing.txt'));
  write(path.join(outDir, 'objects', 'routeing.txt'), routeing.objectRecords(schemes));
  danube.writeDanube(srcDir, outDir, countries, arcs, fine, write);
}

main();
