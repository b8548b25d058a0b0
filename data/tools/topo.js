'use strict';
// Decoding of TopoJSON topologies (quantized, delta-encoded arcs) into rings of [lon, lat] points.
const fs = require('fs');

function readTopology(file) {
  return JSON.parse(fs.readFileSync(file, 'utf8'));
}

function decodeArcs(topology) {
  const t = topology.transform;
  return topology.arcs.map((arc) => {
    let x = 0, y = 0;
    return arc.map((p) => {
      if (t) {
        x += p[0]; y += p[1];
        return [x * t.scale[0] + t.translate[0], y * t.scale[1] + t.translate[1]];
      }
      return [p[0], p[1]];
    });
  });
}

// Arcs without the points in the middle of a straight north-south or east-west run: such a point
// lies exactly on the line between its neighbours on the chart too, so it draws nothing, but it
// counts against the vertex limit of a coast record. The ends of every arc stay.
function dropStraightRuns(arcs) {
  return arcs.map((arc) => arc.filter((p, i) => {
    if (i === 0 || i === arc.length - 1) return true;
    const a = arc[i - 1], b = arc[i + 1];
    const between = (u, v, w) => (u < v && v < w) || (u > v && v > w);
    return !((a[0] === p[0] && p[0] === b[0] && between(a[1], p[1], b[1])) ||
             (a[1] === p[1] && p[1] === b[1] && between(a[0], p[0], b[0])));
  }));
}

// One ring from a list of arc indexes; a negative index ~i means arc i reversed. Consecutive arcs
// share their joining point, which is kept once.
function ringFromArcs(arcs, indexes) {
  const ring = [];
  for (const i of indexes) {
    let pts = i < 0 ? arcs[~i].slice().reverse() : arcs[i];
    if (ring.length) pts = pts.slice(1);
    for (const p of pts) ring.push(p);
  }
  return ring;
}

// Polygons of a geometry (Polygon, MultiPolygon or a GeometryCollection of them): a list of
// polygons, each a list of rings, the first ring the outer one.
function polygonsOf(geometry, arcs, out = []) {
  if (geometry.type === 'GeometryCollection') {
    for (const g of geometry.geometries) polygonsOf(g, arcs, out);
  } else if (geometry.type === 'Polygon') {
    out.push(geometry.arcs.map((r) => ringFromArcs(arcs, r)));
  } else if (geometry.type === 'MultiPolygon') {
    for (const poly of geometry.arcs) out.push(poly.map((r) => ringFromArcs(arcs, r)));
  }
  return out;
}

// Line strings of a topology's arcs that only a single geometry uses, or that two geometries share:
// `shared` picks arcs used by two different geometries (borders), else arcs used by one (coasts).
function meshArcs(topology, objectName, shared) {
  const uses = new Map();
  const geoms = topology.objects[objectName].geometries;
  geoms.forEach((g, gi) => {
    const lists = g.type === 'Polygon' ? [g.arcs] : g.type === 'MultiPolygon' ? g.arcs : [];
    for (const poly of lists) for (const ring of poly) for (const i of ring) {
      const a = i < 0 ? ~i : i;
      if (!uses.has(a)) uses.set(a, new Set());
      uses.get(a).add(gi);
    }
  });
  const picked = [];
  for (const [a, set] of uses) if ((set.size > 1) === shared) picked.push(a);
  return picked.sort((x, y) => x - y);
}

module.exports = { readTopology, decodeArcs, dropStraightRuns, ringFromArcs, polygonsOf, meshArcs };
