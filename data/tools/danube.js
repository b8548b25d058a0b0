'use strict';
// Chart data of the Danube river chart "danube", for the extent 8 E to 30 E and 42 N to 50 N.
// make_charts.js calls writeDanube, which writes under its output folder:
//   danube/danube.bin          land (the chart's coast file), from the same Natural Earth topology as
//                              the world chart, clipped a few degrees outside the extent;
//   danube-lines/rivers.bin    the rivers of GMT's high-resolution river database (classes 1 to 3);
//   danube-lines/canals.bin    the canals of data/charts/canals.txt (the river database has none here);
//   danube-lines/lakes.bin     lakes (GMT's high-resolution shoreline, level 2) as closed rings;
//   danube-lines/borders.bin   country borders of the topology inside the extent;
//   danube-lines/fairway.bin   the navigable course as few long lines: the Danube from Kelheim to the
//                              sea, and the canals; the stand-in server's inland craft sail along it.
// Line files have the coast file's record form (int32 n, n pairs of int32 x, y in chart units).
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');
const topo = require('./topo.js');
const coast = require('./coast.js');

const EXTENT = { west: 8, south: 42, east: 30, north: 50 };
// Land and lines are taken this far beyond the extent (degrees), so that the cut edges stay off the
// chart in a window wider or higher than the extent.
const MARGIN = 3;
// Where the navigable Danube starts (the canal from the Main joins it at Kelheim) and ends.
const FAIRWAY_START = [11.885, 48.915];
const FAIRWAY_END = [29.66, 45.155];

// Polylines of `gmt coast -M` output: lines of "lon lat", segments started by ">".
function readGmtLines(text) {
  const lines = [];
  let current = null;
  for (const raw of text.split('\n')) {
    const line = raw.trim();
    if (!line) continue;
    if (line.startsWith('>')) {
      current = [];
      lines.push(current);
      continue;
    }
    const [lon, lat] = line.split(/\s+/).map(Number);
    if (!Number.isFinite(lon) || !Number.isFinite(lat)) continue;
    if (!current) { current = []; lines.push(current); }
    current.push([lon, lat]);
  }
  return lines.filter((l) => l.length > 1);
}

function gmtCoast(args) {
  const r = `-R${EXTENT.west - MARGIN}/${EXTENT.east + MARGIN}/${EXTENT.south - MARGIN}/${EXTENT.north + MARGIN}`;
  return execFileSync('gmt', ['coast', '--GMT_HISTORY=false', r, '-Dh', '-M', ...args], { encoding: 'utf8', maxBuffer: 1 << 28 });
}

const key = (p) => `${p[0].toFixed(6)},${p[1].toFixed(6)}`;

// The database cuts its lines at the edges of its bins; pieces that meet end to end are joined again.
function joinPieces(pieces) {
  const byEnd = new Map();
  const add = (k, i) => { if (!byEnd.has(k)) byEnd.set(k, []); byEnd.get(k).push(i); };
  pieces.forEach((p, i) => { add(key(p[0]), i); add(key(p[p.length - 1]), i); });
  const used = new Uint8Array(pieces.length);
  const out = [];
  const next = (k, self) => (byEnd.get(k) || []).find((j) => j !== self && !used[j]);
  for (let i = 0; i < pieces.length; i++) {
    if (used[i]) continue;
    used[i] = 1;
    let line = pieces[i].slice();
    for (let grow = 0; grow < 2; grow++) {
      for (;;) {
        const k = key(line[line.length - 1]);
        if (key(line[0]) === k && line.length > 2) break;  // closed
        const j = next(k, -1);
        if (j === undefined) break;
        used[j] = 1;
        const p = pieces[j];
        line = line.concat((key(p[0]) === k ? p : p.slice().reverse()).slice(1));
      }
      line.reverse();
    }
    out.push(line);
  }
  return out;
}

// Distance in kilometres on a local flat projection: good enough for snapping at a few hundred metres.
function km(a, b) {
  const c = Math.cos(((a[1] + b[1]) / 2) * Math.PI / 180);
  return Math.hypot((a[0] - b[0]) * 111.32 * c, (a[1] - b[1]) * 111.32);
}

// The shortest way along the lines from the vertex nearest `from` to the vertex nearest `to`. Lines that
// end within `joinKm` of a vertex of another line are joined to it (tributaries do not always end on a
// vertex of the main river).
function shortestCourse(lines, from, to, joinKm) {
  const nodes = [];  // [lon, lat]
  const index = new Map();
  const node = (p) => {
    const k = key(p);
    if (!index.has(k)) { index.set(k, nodes.length); nodes.push(p); }
    return index.get(k);
  };
  const adj = [];
  const link = (a, b, w) => {
    (adj[a] = adj[a] || []).push([b, w]);
    (adj[b] = adj[b] || []).push([a, w]);
  };
  for (const line of lines) {
    for (let i = 0; i + 1 < line.length; i++) link(node(line[i]), node(line[i + 1]), km(line[i], line[i + 1]));
  }
  // Ends of lines joined to the nearest vertex of another line.
  const ends = lines.flatMap((l) => [l[0], l[l.length - 1]]).map(node);
  for (const e of ends) {
    let best = -1, bestD = joinKm;
    for (let n = 0; n < nodes.length; n++) {
      if (n === e) continue;
      const d = km(nodes[e], nodes[n]);
      if (d < bestD && !(adj[e] || []).some(([m]) => m === n)) { best = n; bestD = d; }
    }
    if (best >= 0) link(e, best, bestD);
  }
  const nearest = (p) => nodes.reduce((b, q, i) => (km(p, q) < km(p, nodes[b]) ? i : b), 0);
  const start = nearest(from), goal = nearest(to);
  const dist = new Float64Array(nodes.length).fill(Infinity);
  const prev = new Int32Array(nodes.length).fill(-1);
  dist[start] = 0;
  // A binary heap of [distance, node].
  const heap = [[0, start]];
  const push = (item) => {
    heap.push(item);
    for (let i = heap.length - 1; i > 0;) {
      const p = (i - 1) >> 1;
      if (heap[p][0] <= heap[i][0]) break;
      [heap[p], heap[i]] = [heap[i], heap[p]];
      i = p;
    }
  };
  const pop = () => {
    const top = heap[0];
    const last = heap.pop();
    if (heap.length) {
      heap[0] = last;
      for (let i = 0; ;) {
        const l = 2 * i + 1, r = l + 1;
        let m = i;
        if (l < heap.length && heap[l][0] < heap[m][0]) m = l;
        if (r < heap.length && heap[r][0] < heap[m][0]) m = r;
        if (m === i) break;
        [heap[m], heap[i]] = [heap[i], heap[m]];
        i = m;
      }
    }
    return top;
  };
  while (heap.length) {
    const [d, n] = pop();
    if (d > dist[n]) continue;
    if (n === goal) break;
    for (const [m, w] of adj[n] || []) {
      if (d + w < dist[m]) { dist[m] = d + w; prev[m] = n; push([d + w, m]); }
    }
  }
  if (!Number.isFinite(dist[goal])) throw new Error('danube: the river lines do not join from Kelheim to the sea');
  const course = [];
  for (let n = goal; n !== -1; n = prev[n]) course.push(nodes[n]);
  return { course: course.reverse(), km: dist[goal] };
}

// Canals from data/charts/canals.txt: a name line starting with "#" or a blank line ends a canal; other
// lines are "latitude longitude".
function readCanals(file) {
  const canals = [];
  let current = [];
  const flush = () => { if (current.length > 1) canals.push(current); current = []; };
  for (const raw of fs.readFileSync(file, 'utf8').split('\n')) {
    const line = raw.trim();
    if (!line || line.startsWith('#')) { flush(); continue; }
    const [lat, lon] = line.split(/\s+/).map(Number);
    if (Number.isFinite(lat) && Number.isFinite(lon)) current.push([lon, lat]);
  }
  flush();
  return canals;
}

// A ring clipped to the rectangle: cut along its four sides, keeping the pieces inside.
function clipRing(ring, west, south, east, north) {
  let pieces = [ring];
  for (const [axis, c, keep] of [[0, west, 'high'], [0, east, 'low'], [1, south, 'high'], [1, north, 'low']]) {
    const next = [];
    for (const r of pieces) next.push(...coast.cutPolygon([r], axis, c)[keep]);
    pieces = next;
  }
  return pieces;
}

function inBox(p, west, south, east, north) {
  return p[0] >= west && p[0] <= east && p[1] >= south && p[1] <= north;
}

// Parts of a line inside the rectangle (a line leaving it is broken there).
function clipLine(line, west, south, east, north) {
  const out = [];
  let current = [];
  for (const p of line) {
    if (inBox(p, west, south, east, north)) current.push(p);
    else { if (current.length > 1) out.push(current); current = []; }
  }
  if (current.length > 1) out.push(current);
  return out;
}

// The Danube chart's files into OUTPUT_DIR (see the head of this file). `countries` and `arcs` are the
// world chart's topology with its decoded arcs, `polygons` its land polygons (faces.landPolygons).
function writeDanube(srcDir, outDir, countries, arcs, polygons, write) {
  const w = EXTENT.west - MARGIN, s = EXTENT.south - MARGIN, e = EXTENT.east + MARGIN, n = EXTENT.north + MARGIN;

  // Land: the world chart's polygons of the region, clipped. A small offset keeps the cut lines off
  // the topology's vertices.
  const near = polygons.filter((poly) => poly[0].some((p) => p[0] > w && p[0] < e && p[1] > s && p[1] < n));
  const eps = 1e-7;
  const land = coast.prepareRings(near).flatMap((r) => clipRing(r, w + eps, s + eps, e - eps, n - eps));
  const landFile = coast.coastFile(land);
  write(path.join(outDir, 'danube', 'danube.bin'), landFile.bytes);
  console.log(`danube: danube.bin: ${landFile.records} polygons, ${landFile.vertices} vertices`);

  // Rivers: classes 1 to 3 of the database (the permanent rivers but the minor ones); without class 3
  // the Danube has a gap below Bratislava.
  const rivers = joinPieces(readGmtLines(gmtCoast(['-I1', '-I2', '-I3'])).flatMap((l) => clipLine(l, w, s, e, n)));
  const canals = readCanals(path.join(srcDir, 'charts', 'canals.txt'));
  const { course, km: courseKm } = shortestCourse(rivers, FAIRWAY_START, FAIRWAY_END, 1.0);
  console.log(`danube: fairway from Kelheim to the sea: ${course.length} points, ${courseKm.toFixed(0)} km`);

  // Lakes: rings of the shoreline's second level; the few a bin edge leaves open are closed straight
  // across.
  const lakes = joinPieces(readGmtLines(gmtCoast(['-W', '-A0/2/2'])))
    .filter((l) => l.length > 3 && l.every((p) => inBox(p, w, s, e, n)))
    .map((l) => (key(l[0]) === key(l[l.length - 1]) ? l.slice(0, -1) : l));

  // Borders: the arcs two countries share, inside the region.
  const borders = [];
  for (const a of topo.meshArcs(countries, 'countries', true)) borders.push(...clipLine(arcs[a], w, s, e, n));

  const files = [
    ['rivers.bin', coast.lineFile(rivers)],
    ['canals.bin', coast.lineFile(canals)],
    ['lakes.bin', coast.coastFile(lakes)],
    ['borders.bin', coast.lineFile(borders)],
    ['fairway.bin', coast.lineFile([course, ...canals])],
  ];
  for (const [file, f] of files) {
    write(path.join(outDir, 'danube-lines', file), f.bytes);
    console.log(`danube: ${file}: ${f.records} records, ${f.vertices} vertices`);
  }
}

module.exports = { writeDanube, EXTENT };
