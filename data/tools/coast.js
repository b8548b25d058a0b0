'use strict';
// Land polygons for the chart's coast files. A coast file is a sequence of records, little-endian:
// int32 n, then n pairs of int32 x, int32 y in chart units (spherical Mercator metres on the
// earth radius of the viewer), one filled polygon a record, at most 20000 vertices a record.
// Natural Earth rings are prepared for that form: longitudes are made continuous and the rings
// cut at the antimeridian, lakes inside land (holes) are opened by a cut through them, and rings
// longer than the record limit are cut in pieces.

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
// the Mercator world. A ring around a pole does not close after that: it is closed along the
// chart's top or bottom edge.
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
  const turn = out[out.length - 1][0] - out[0][0];
  if (Math.abs(turn) > 180) {
    const edge = out.reduce((s, p) => s + p[1], 0) < 0 ? -MAX_LAT : MAX_LAT;
    out.push([out[out.length - 1][0], edge], [out[0][0], edge]);
  }
  return out;
}

// Cuts a polygon (rings of [x, y]; holes wound against the outer ring) along the line
// coordinate[axis] = c and returns the pieces on each side: { low: [ring...], high: [ring...] }.
// Each piece is one ring: the stretches of the boundary on that side joined by the inside parts
// of the cut line. A ring the line does not touch stays whole on its side (a hole that no cut
// opens would be lost, so callers cut through every hole).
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

// Where to cut a ring that is over the record limit: among cuts that leave at least a quarter of
// the vertices on each side, the one whose cut line runs the shortest way over land, since the cut
// edges show on the chart like coast.
function cheapestCut(ring) {
  let best = null;
  for (const axis of [0, 1]) {
    const values = ring.map((p) => p[axis]).sort((x, y) => x - y);
    for (let q = 0.25; q <= 0.75001; q += 0.025) {
      const value = freeValue([ring], axis, values[Math.floor(q * (values.length - 1))]);
      const keys = [];
      for (let i = 0; i < ring.length; i++) {
        const a = ring[i], b = ring[(i + 1) % ring.length];
        if ((a[axis] < value) !== (b[axis] < value)) {
          const t = (value - a[axis]) / (b[axis] - a[axis]);
          keys.push(a[1 - axis] + t * (b[1 - axis] - a[1 - axis]));
        }
      }
      keys.sort((x, y) => x - y);
      let cost = 0;
      for (let i = 0; i + 1 < keys.length; i += 2) {
        const len = keys[i + 1] - keys[i];
        cost += axis === 0 ? len : len * Math.cos(value * Math.PI / 180);
      }
      if (!best || cost < best.cost) best = { axis, value, cost };
    }
  }
  return best;
}

// Land polygons (lists of rings of [lon, lat]) into single rings of [lon, lat] within -180..180,
// none longer than the record limit.
function prepareRings(polygons, maxVertices = MAX_VERTICES) {
  const out = [];
  for (const poly of polygons) {
    let rings = poly.map((r) => unwrap(dropClosingPoint(r)));
    const outer = rings[0];
    const outerSign = Math.sign(signedArea(outer));
    rings = [outer].concat(rings.slice(1)
      .filter((h) => bbox(h)[3] > -MAX_LAT + 1e-6 && bbox(h)[1] < MAX_LAT - 1e-6)
      .map((h) => (Math.sign(signedArea(h)) === outerSign ? h.slice().reverse() : h))
      .map((h) => alignWithOuter(h, outer)));
    // A lake inside land (a hole) is opened by a cut through its middle: the coast file has no
    // holes, and the lake stays open water.
    let pieces = [rings];
    for (let h = 1; h < rings.length; h++) {
      const b = bbox(rings[h]);
      const next = [];
      for (const piece of pieces) {
        const cut = cutPolygon(piece, 0, freeValue(piece, 0, (b[0] + b[2]) / 2));
        for (const r of cut.low.concat(cut.high)) next.push([r]);
      }
      pieces = next;
    }
    // Cut at the antimeridian and bring every piece into -180..180.
    const wrapped = [];
    for (const [ring] of pieces) {
      if (!ring) continue;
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
        wrapped.push(shift ? r.map((p) => [Math.max(-180, Math.min(180, p[0] - shift)), p[1]]) : r);
      }
    }
    // Rings over the record limit are cut across their longer side, at the median vertex.
    const stack = wrapped;
    while (stack.length) {
      const r = stack.pop();
      if (r.length <= maxVertices) { out.push(r); continue; }
      const best = cheapestCut(r);
      const cut = cutPolygon([r], best.axis, best.value);
      const parts = cut.low.concat(cut.high);
      if (parts.length < 2) { out.push(r.slice(0, maxVertices)); continue; }  // cannot happen for a simple ring
      stack.push(...parts);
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

module.exports = { lineFile, R, MAX_LAT, MAX_VERTICES, lonToX, latToY, cutPolygon, prepareRings, coastFile, signedArea };
