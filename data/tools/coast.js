'use strict';
// Land polygons for the chart's coast files. A coast file is a sequence of records, little-endian:
// int32 n, then n pairs of int32 x, int32 y in chart units (spherical Mercator metres on the
// earth radius of the viewer), one filled polygon a record, at most 20000 vertices a record.
// The chart fills each record and strokes all of its edges as coast line, so every edge that is
// not coast shows as a line over land. Natural Earth rings are prepared for that form with as few
// such edges as the form allows: longitudes are made continuous and the rings cut at the
// antimeridian (the cut edges lie on the chart's left and right edges), a lake inside land (a
// hole) is joined to the ring around it by the shortest bridge, and a ring longer than the record
// limit is split by the shortest chord that brings its pieces under the limit.

const chords = require('./chords.js');

const R = 6366707.0;
const MAX_LAT = 85.0511;
const MAX_VERTICES = 20000;

const lonToX = (lon) => (lon * Math.PI / 180) * R;
const latToY = (lat) => R * Math.log(Math.tan(Math.PI / 4 + (lat * Math.PI / 180) / 2));

function signedArea(ring) {
  let a = 0;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    a += (ring[j][0] - ring[i][0]) * (ring[j][1] + ring[i][1]);
  }
  return a / 2;
}

function dropClosingPoint(ring) {
  const r = ring.slice();
  while (r.length > 1 && r[0][0] === r[r.length - 1][0] && r[0][1] === r[r.length - 1][1]) r.pop();
  return r;
}

// Longitudes made continuous along the ring (no step over 180 degrees) and latitudes kept inside
// the Mercator world. A ring around a pole does not close after that: it ends a whole turn east or
// west of its start. Its closing edge then runs to the start moved by that turn, and the ring is
// closed along the chart's top or bottom edge.
function unwrap(ring) {
  const out = [];
  let offset = 0;
  for (let i = 0; i < ring.length; i++) {
    let lon = ring[i][0] + offset;
    if (i > 0) {
      const prev = out[i - 1][0];
      while (lon - prev > 180) { lon -= 360; offset -= 360; }
      while (prev - lon > 180) { lon += 360; offset += 360; }
    }
    out.push([lon, Math.max(-MAX_LAT, Math.min(MAX_LAT, ring[i][1]))]);
  }
  const first = out[0], last = out[out.length - 1];
  let turn = 0;
  while (last[0] - (first[0] + turn) > 180) turn += 360;
  while ((first[0] + turn) - last[0] > 180) turn -= 360;
  if (turn !== 0) {
    const edge = out.reduce((s, p) => s + p[1], 0) < 0 ? -MAX_LAT : MAX_LAT;
    out.push([first[0] + turn, first[1]], [first[0] + turn, edge], [first[0], edge]);
  }
  return out;
}

// Cuts a polygon (rings of [x, y]; holes wound against the outer ring) along the line
// coordinate[axis] = c and returns the pieces on each side: { low: [ring...], high: [ring...] }.
// Each piece is one ring: the stretches of the boundary on that side joined by the inside parts
// of the cut line. A ring the line does not touch stays whole on its side; a hole that the line
// does not touch is lost (the antimeridian cut gets rings whose holes are joined in already).
function cutPolygon(rings, axis, c) {
  const other = 1 - axis;
  const result = { low: [], high: [] };
  const crossings = [];  // { p, key, ring, edge }
  const ringsCrossed = new Set();
  rings.forEach((ring, ri) => {
    for (let i = 0; i < ring.length; i++) {
      const a = ring[i], b = ring[(i + 1) % ring.length];
      const sa = a[axis] < c, sb = b[axis] < c;
      if (sa !== sb) {
        const t = (c - a[axis]) / (b[axis] - a[axis]);
        const p = [0, 0];
        p[axis] = c;
        p[other] = a[other] + t * (b[other] - a[other]);
        crossings.push({ p, key: p[other], ring: ri, edge: i, lowToHigh: sa });
        ringsCrossed.add(ri);
      }
    }
  });
  rings.forEach((ring, ri) => {
    if (ringsCrossed.has(ri)) return;
    if (ri > 0) return;  // an untouched hole: dropped (see above)
    (ring[0][axis] < c ? result.low : result.high).push(ring);
  });
  if (!crossings.length) return result;

  // Along the line, the stretches between crossings 0-1, 2-3, ... lie inside the polygon.
  const sorted = crossings.slice().sort((x, y) => x.key - y.key);
  const partner = new Map();
  for (let i = 0; i + 1 < sorted.length; i += 2) {
    partner.set(sorted[i], sorted[i + 1]);
    partner.set(sorted[i + 1], sorted[i]);
  }
  // Crossings of each ring in ring order.
  const byRing = new Map();
  for (const x of crossings) {
    if (!byRing.has(x.ring)) byRing.set(x.ring, []);
    byRing.get(x.ring).push(x);
  }
  for (const side of ['low', 'high']) {
    const wantLow = side === 'low';
    // A run starts at a crossing where the ring enters the side and ends at the next crossing.
    const runs = new Map();  // start crossing -> { points, end }
    for (const [ri, list] of byRing) {
      const ring = rings[ri];
      list.sort((x, y) => x.edge - y.edge);
      for (let k = 0; k < list.length; k++) {
        const start = list[k];
        const entersSide = wantLow ? !start.lowToHigh : start.lowToHigh;
        if (!entersSide) continue;
        const end = list[(k + 1) % list.length];
        const points = [start.p];
        let i = (start.edge + 1) % ring.length;
        for (;;) {
          points.push(ring[i]);
          if (i === end.edge) break;
          i = (i + 1) % ring.length;
        }
        points.push(end.p);
        runs.set(start, { points, end });
      }
    }
    const used = new Set();
    for (const [start, run] of runs) {
      if (used.has(start)) continue;
      const piece = [];
      let cur = start;
      let guard = 0;
      while (!used.has(cur) && runs.has(cur) && guard++ < runs.size + 1) {
        used.add(cur);
        const r = runs.get(cur);
        for (const p of r.points) piece.push(p);
        cur = partner.get(r.end);
      }
      if (piece.length >= 3) result[side].push(piece);
    }
  }
  return result;
}

function bbox(ring) {
  const b = [Infinity, Infinity, -Infinity, -Infinity];
  for (const p of ring) {
    if (p[0] < b[0]) b[0] = p[0];
    if (p[1] < b[1]) b[1] = p[1];
    if (p[0] > b[2]) b[2] = p[0];
    if (p[1] > b[3]) b[3] = p[1];
  }
  return b;
}

// A cut value that no vertex lies on, so every crossing is a clean one.
function freeValue(rings, axis, c) {
  let v = c;
  for (let tries = 0; tries < 100; tries++) {
    if (!rings.some((r) => r.some((p) => p[axis] === v))) return v;
    v += 1e-7;
  }
  return v;
}

function pointInRing(ring, x, y) {
  let inside = false;
  for (let i = 0, j = ring.length - 1; i < ring.length; j = i++) {
    const a = ring[i], b = ring[j];
    if ((a[1] > y) !== (b[1] > y) && x < ((b[0] - a[0]) * (y - a[1])) / (b[1] - a[1]) + a[0]) inside = !inside;
  }
  return inside;
}

// Unwrapping may have moved the outer ring by whole turns; the hole follows it.
function alignWithOuter(hole, outer) {
  for (const k of [0, -360, 360, -720, 720]) {
    if (pointInRing(outer, hole[0][0] + k, hole[0][1])) return k ? hole.map((p) => [p[0] + k, p[1]]) : hole;
  }
  return hole;
}

const project = (p) => [lonToX(p[0]), latToY(p[1])];

// The outer ring with its holes joined in, one after the other, each by the shortest bridge to
// the ring built so far: the bridge is walked there and back, so the lake stays open water and
// the only line over land is the bridge.
function joinHoles(outer, holes) {
  let ring = outer;
  for (let h = 0; h < holes.length; h++) {
    const rings = [ring].concat(holes.slice(h));
    const link = chords.bridgeToHole(rings.map((r) => r.map(project)), 1);
    if (!link) throw new Error('a hole of a land polygon has no bridge to its outer ring');
    const hole = holes[h];
    ring = ring.slice(0, link.i + 1).concat(hole.slice(link.j), hole.slice(0, link.j + 1), ring.slice(link.i));
  }
  return ring;
}

// A ring over the record limit split by chords until every piece is within it.
function splitLongRing(ring, maxVertices, out) {
  const stack = [ring];
  while (stack.length) {
    const r = stack.pop();
    if (r.length <= maxVertices) { out.push(r); continue; }
    const pieces = chords.splitByChord(r.map(project), maxVertices);
    if (!pieces) throw new Error(`a land ring of ${r.length} vertices has no chord to split it`);
    for (const piece of pieces) stack.push(piece.map((k) => r[k]));
  }
}

// Land polygons (lists of rings of [lon, lat], the first ring the outer one, the others lakes)
// into single rings of [lon, lat] within -180..180, none longer than the record limit.
function prepareRings(polygons, maxVertices = MAX_VERTICES) {
  const out = [];
  for (const poly of polygons) {
    const rings = poly.map((r) => unwrap(dropClosingPoint(r)));
    const outer = rings[0];
    const outerSign = Math.sign(signedArea(outer));
    // Holes along the chart's top or bottom edge (the pole itself) have no water in the chart.
    const holes = rings.slice(1)
      .filter((h) => bbox(h)[3] > -MAX_LAT + 1e-6 && bbox(h)[1] < MAX_LAT - 1e-6)
      .map((h) => (Math.sign(signedArea(h)) === outerSign ? h.slice().reverse() : h))
      .map((h) => alignWithOuter(h, outer));
    const ring = joinHoles(outer, holes);
    // Cut at the antimeridian and bring every piece into -180..180.
    let todo = [ring];
    const b = bbox(ring);
    for (let edge = Math.floor((b[0] + 180) / 360) * 360 + 180; edge < b[2]; edge += 360) {
      const next = [];
      for (const r of todo) {
        const cut = cutPolygon([r], 0, freeValue([r], 0, edge));
        next.push(...cut.low, ...cut.high);
      }
      todo = next;
    }
    for (const r of todo) {
      const bb = bbox(r);
      const shift = Math.round(((bb[0] + bb[2]) / 2) / 360) * 360;
      const piece = shift ? r.map((p) => [Math.max(-180, Math.min(180, p[0] - shift)), p[1]]) : r;
      splitLongRing(piece, maxVertices, out);
    }
  }
  return out;
}

// Coast file bytes of rings of [lon, lat]. Consecutive points that fall on the same chart unit
// are kept once; rings left with fewer than three points are dropped.
function coastFile(rings) {
  const chunks = [];
  let vertices = 0;
  for (const ring of rings) {
    const pts = [];
    for (const [lon, lat] of ring) {
      const x = Math.round(lonToX(lon));
      const y = Math.round(latToY(lat));
      const last = pts[pts.length - 1];
      if (!last || last[0] !== x || last[1] !== y) pts.push([x, y]);
    }
    while (pts.length > 1 && pts[0][0] === pts[pts.length - 1][0] && pts[0][1] === pts[pts.length - 1][1]) pts.pop();
    if (pts.length < 3) continue;
    if (pts.length > MAX_VERTICES) throw new Error('ring over the record limit');
    const buf = Buffer.alloc(4 + pts.length * 8);
    buf.writeInt32LE(pts.length, 0);
    pts.forEach(([x, y], i) => { buf.writeInt32LE(x, 4 + i * 8); buf.writeInt32LE(y, 8 + i * 8); });
    chunks.push(buf);
    vertices += pts.length;
  }
  return { bytes: Buffer.concat(chunks), records: chunks.length, vertices };
}

// Polylines (lists of [lon, lat]) in the same record form, for lines rather than areas.
function lineFile(lines) {
  const chunks = [];
  let vertices = 0;
  for (const line of lines) {
    const pts = [];
    for (const [lon, lat] of line) {
      const x = Math.round(lonToX(lon));
      const y = Math.round(latToY(Math.max(-MAX_LAT, Math.min(MAX_LAT, lat))));
      const last = pts[pts.length - 1];
      if (!last || last[0] !== x || last[1] !== y) pts.push([x, y]);
    }
    for (let start = 0; start + 1 < pts.length; start += MAX_VERTICES - 1) {
      const part = pts.slice(start, start + MAX_VERTICES);
      const buf = Buffer.alloc(4 + part.length * 8);
      buf.writeInt32LE(part.length, 0);
      part.forEach(([x, y], i) => { buf.writeInt32LE(x, 4 + i * 8); buf.writeInt32LE(y, 8 + i * 8); });
      chunks.push(buf);
      vertices += part.length;
    }
  }
  return { bytes: Buffer.concat(chunks), records: chunks.length, vertices };
}

module.exports = {
  lineFile, R, MAX_LAT, MAX_VERTICES, lonToX, latToY, cutPolygon, prepareRings, coastFile, signedArea, unwrap,
  dropClosingPoint, pointInRing,
};
