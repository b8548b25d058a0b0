'use strict';
// Shortest straight links between vertices of a polygon's rings that stay inside the polygon: a
// chord that splits a ring in two, or a bridge that joins a hole to the ring around it. The chart
// strokes every edge of a land polygon like coast, so these links are the only lines that show
// where there is no coast; they are kept as short as the polygon allows. Points are [x, y] in the
// units in which the lines are drawn (chart units), so that "short" means short on the chart.

function orient(a, b, c) {
  return (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
}

function onSegment(a, b, p) {
  return Math.min(a[0], b[0]) <= p[0] && p[0] <= Math.max(a[0], b[0]) &&
    Math.min(a[1], b[1]) <= p[1] && p[1] <= Math.max(a[1], b[1]);
}

// Closed segments a-b and c-d meet (touching counts).
function segmentsMeet(a, b, c, d) {
  const o1 = orient(a, b, c), o2 = orient(a, b, d), o3 = orient(c, d, a), o4 = orient(c, d, b);
  if (((o1 > 0 && o2 < 0) || (o1 < 0 && o2 > 0)) && ((o3 > 0 && o4 < 0) || (o3 < 0 && o4 > 0))) return true;
  return (o1 === 0 && onSegment(a, b, c)) || (o2 === 0 && onSegment(a, b, d)) ||
    (o3 === 0 && onSegment(c, d, a)) || (o4 === 0 && onSegment(c, d, b));
}

// The edges of a polygon's rings in a grid, for the question whether a segment between two of its
// vertices runs inside it.
class RingEdges {
  constructor(rings) {
    this.rings = rings;
    let x0 = Infinity, y0 = Infinity, x1 = -Infinity, y1 = -Infinity;
    for (const r of rings) for (const p of r) {
      if (p[0] < x0) x0 = p[0];
      if (p[1] < y0) y0 = p[1];
      if (p[0] > x1) x1 = p[0];
      if (p[1] > y1) y1 = p[1];
    }
    this.x0 = x0;
    this.y0 = y0;
    this.cell = Math.max(x1 - x0, y1 - y0, 1) / 256;
    this.cells = new Map();
    this.edges = [];  // [ring, index]
    rings.forEach((r, ri) => {
      for (let i = 0; i < r.length; i++) {
        const id = this.edges.length;
        this.edges.push([ri, i]);
        const a = r[i], b = r[(i + 1) % r.length];
        this.forCells(a, b, (k) => {
          let list = this.cells.get(k);
          if (!list) this.cells.set(k, (list = []));
          list.push(id);
        });
      }
    });
    this.seen = new Int32Array(this.edges.length);
    this.stamp = 0;
  }

  forCells(a, b, fn) {
    const cx0 = Math.floor((Math.min(a[0], b[0]) - this.x0) / this.cell);
    const cx1 = Math.floor((Math.max(a[0], b[0]) - this.x0) / this.cell);
    const cy0 = Math.floor((Math.min(a[1], b[1]) - this.y0) / this.cell);
    const cy1 = Math.floor((Math.max(a[1], b[1]) - this.y0) / this.cell);
    for (let cx = cx0; cx <= cx1; cx++) for (let cy = cy0; cy <= cy1; cy++) fn(cx * 65536 + cy);
  }

  point(ri, i) {
    return this.rings[ri][i];
  }

  // True when the segment from vertex (ra, ia) to vertex (rb, ib) meets no edge other than the
  // edges at its two ends, and its middle lies inside the polygon (even-odd over all rings).
  inside(ra, ia, rb, ib) {
    const a = this.point(ra, ia), b = this.point(rb, ib);
    if (a[0] === b[0] && a[1] === b[1]) return true;  // the ring touches itself here
    const own = (ri, i) => {
      const n = this.rings[ri].length;
      return (ri === ra && (i === ia || (i + 1) % n === ia)) || (ri === rb && (i === ib || (i + 1) % n === ib));
    };
    const stamp = ++this.stamp;
    let blocked = false;
    this.forCells(a, b, (k) => {
      if (blocked) return;
      const list = this.cells.get(k);
      if (!list) return;
      for (const id of list) {
        if (this.seen[id] === stamp) continue;
        this.seen[id] = stamp;
        const [ri, i] = this.edges[id];
        if (own(ri, i)) continue;
        const r = this.rings[ri];
        if (segmentsMeet(a, b, r[i], r[(i + 1) % r.length])) {
          blocked = true;
          return;
        }
      }
    });
    if (blocked) return false;
    return this.contains([(a[0] + b[0]) / 2, (a[1] + b[1]) / 2]);
  }

  contains(p) {
    let inside = false;
    for (const r of this.rings) {
      for (let i = 0, j = r.length - 1; i < r.length; j = i++) {
        const a = r[i], b = r[j];
        if ((a[1] > p[1]) !== (b[1] > p[1]) && p[0] < ((b[0] - a[0]) * (p[1] - a[1])) / (b[1] - a[1]) + a[0]) {
          inside = !inside;
        }
      }
    }
    return inside;
  }
}

// Vertices of one ring in a grid, for the vertices near a point.
class VertexGrid {
  constructor(points, cell) {
    this.points = points;
    this.cell = cell;
    this.cells = new Map();
    points.forEach((p, i) => {
      const k = this.key(Math.floor(p[0] / cell), Math.floor(p[1] / cell));
      let list = this.cells.get(k);
      if (!list) this.cells.set(k, (list = []));
      list.push(i);
    });
  }

  key(cx, cy) {
    return cx * 1048576 + cy;
  }

  // Calls fn(j, distance) for every vertex j within radius of p.
  near(p, radius, fn) {
    const c = this.cell;
    const cx0 = Math.floor((p[0] - radius) / c), cx1 = Math.floor((p[0] + radius) / c);
    const cy0 = Math.floor((p[1] - radius) / c), cy1 = Math.floor((p[1] + radius) / c);
    for (let cx = cx0; cx <= cx1; cx++) {
      for (let cy = cy0; cy <= cy1; cy++) {
        const list = this.cells.get(this.key(cx, cy));
        if (!list) continue;
        for (const j of list) {
          const q = this.points[j];
          const d = Math.hypot(q[0] - p[0], q[1] - p[1]);
          if (d <= radius) fn(j, d);
        }
      }
    }
  }
}

function typicalEdge(points) {
  const lengths = [];
  for (let i = 0; i < points.length; i += Math.max(1, Math.floor(points.length / 1000))) {
    const a = points[i], b = points[(i + 1) % points.length];
    lengths.push(Math.hypot(b[0] - a[0], b[1] - a[1]));
  }
  lengths.sort((x, y) => x - y);
  return Math.max(lengths[Math.floor(lengths.length / 2)], 1e-9);
}

// Candidates kept per vertex and distance band: the nearer ones of a vertex hide the farther ones
// in the same direction, so a few suffice and the search stays small on long rings.
const KEPT_PER_VERTEX = 32;

// Pairs (i of `from`, j of `to`) that `allowed` accepts, handed to visit(d, i, j) shortest first,
// in bands of growing distance, until visit returns true or no pair is left.
function scanLinks(from, to, allowed, visit) {
  const edge = Math.max(typicalEdge(from), typicalEdge(to));
  let span = 0;
  for (const p of from) span = Math.max(span, Math.abs(p[0]), Math.abs(p[1]));
  for (const p of to) span = Math.max(span, Math.abs(p[0]), Math.abs(p[1]));
  let inner = -1;
  for (let outer = edge * 4; inner < 4 * span + 1; inner = outer, outer *= 2) {
    const grid = new VertexGrid(to, outer);
    const found = [];
    for (let i = 0; i < from.length; i++) {
      const mine = [];
      grid.near(from[i], outer, (j, d) => {
        if (d > inner && allowed(i, j)) mine.push([d, i, j]);
      });
      if (mine.length > KEPT_PER_VERTEX) {
        mine.sort((x, y) => x[0] - y[0]);
        mine.length = KEPT_PER_VERTEX;
      }
      for (const c of mine) found.push(c);
    }
    found.sort((x, y) => x[0] - y[0]);
    for (const [d, i, j] of found) if (visit(d, i, j)) return;
  }
}

// Pieces smaller than this are not worth a chord of their own.
const MIN_PIECE = 64;

// A chord of a ring over the limit (points in drawing units) that cuts a piece off it: the one
// with the least length for each vertex that the ring has to lose (n - maxVertices), so that a
// short chord across a neck wins over a long one across the land, and a few short chords over
// one long one. Returns the two pieces as lists of indexes into the ring, or null.
function splitByChord(points, maxVertices) {
  const n = points.length;
  const need = n - maxVertices + 2;
  const edges = new RingEdges([points]);
  // Pieces of the chord i-j (i < j): i..j (j - i + 1 vertices) and j..i round the end.
  const smaller = (i, j) => Math.min(j - i + 1, n - (j - i) + 1);
  let best = null;
  scanLinks(points, points, (i, j) => j > i && smaller(i, j) >= Math.min(MIN_PIECE, need), (d, i, j) => {
    if (best && d / Math.max(need, 1) >= best.score) return true;  // no longer chord can do better
    const score = d / Math.min(smaller(i, j), need);
    if (best && score >= best.score) return false;
    if (!edges.inside(0, i, 0, j)) return false;
    best = { score, i, j };
    return false;
  });
  if (!best) return null;
  const { i, j } = best;
  const a = [], b = [];
  for (let k = i; k <= j; k++) a.push(k);
  for (let k = j; k !== i; k = (k + 1) % n) b.push(k);
  b.push(i);
  return [a, b];
}

// The shortest bridge from a vertex of `outer` to a vertex of the hole `rings[h]` that crosses no
// edge of any ring of the polygon (rings[0] the outer ring, the others its holes). Returns
// { i, j } (vertex i of rings[0], vertex j of rings[h]) or null.
function bridgeToHole(rings, h) {
  const edges = new RingEdges(rings);
  let link = null;
  scanLinks(rings[0], rings[h], () => true, (d, i, j) => {
    if (!edges.inside(0, i, h, j)) return false;
    link = { i, j };
    return true;
  });
  return link;
}

module.exports = { splitByChord, bridgeToHole, segmentsMeet, RingEdges };
