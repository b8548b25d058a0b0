'use strict';
// Land polygons of a country topology, made of whole countries. A landmass whose coast is longer
// than a coast record holds, or that encloses a lake, has to be drawn as several polygons, and
// the chart strokes the edges where they meet like coast. Built from the countries' own
// polygons, those edges are country borders, which the chart draws over them at the scales
// where the detailed coast shows. So the countries of such a landmass are grouped into polygons
// that stay under the record limit and never close around water; only a single country longer
// than the limit is left for the chord split of coast.js.
const topo = require('./topo.js');
const { unwrap, signedArea, dropClosingPoint, pointInRing } = require('./coast.js');

function polygonsOfGeometry(g) {
  if (g.type === 'Polygon') return [g.arcs];
  if (g.type === 'MultiPolygon') return g.arcs;
  return [];
}

// A ring of [lon, lat] contains the point when it does so in any whole-turn shift (the ring's
// longitudes are continuous, the point's within -180..180).
function ringContains(ring, p) {
  return [0, -360, 360, -720, 720].some((k) => pointInRing(ring, p[0] + k, p[1]));
}

class Topology {
  constructor(topology, objectName, arcs) {
    this.arcs = arcs;
    this.faces = [];  // { rings: [[signed arc]], vertices }
    for (const g of topology.objects[objectName].geometries) {
      for (const rings of polygonsOfGeometry(g)) this.faces.push({ rings, vertices: 0 });
    }
    // users[arc] = faces that use the arc; an arc of one face is coast, of two a border.
    this.users = new Map();
    this.faces.forEach((f, fi) => {
      for (const ring of f.rings) {
        for (const s of ring) {
          const a = s < 0 ? ~s : s;
          if (!this.users.has(a)) this.users.set(a, []);
          this.users.get(a).push(fi);
          f.vertices += this.length(a);
        }
      }
    });
  }

  length(a) {
    return this.arcs[a].length - 1;
  }

  isCoast(a) {
    return this.users.get(a).length === 1;
  }

  neighbours(fi) {
    const out = new Map();  // face -> vertices of the shared border
    for (const ring of this.faces[fi].rings) {
      for (const s of ring) {
        const a = s < 0 ? ~s : s;
        for (const g of this.users.get(a)) if (g !== fi) out.set(g, (out.get(g) || 0) + this.length(a));
      }
    }
    return out;
  }

  // The outline of a set of faces: its directed arcs (an arc that two faces of the set share
  // cancels), assembled into rings of signed arcs.
  outline(faceSet) {
    const directed = new Map();  // arc -> signed arc
    for (const fi of faceSet) {
      for (const ring of this.faces[fi].rings) {
        for (const s of ring) {
          const a = s < 0 ? ~s : s;
          if (directed.has(a) && directed.get(a) !== s) directed.delete(a);
          else directed.set(a, s);
        }
      }
    }
    const ends = (s) => {
      const pts = this.arcs[s < 0 ? ~s : s];
      const first = pts[0], last = pts[pts.length - 1];
      return s < 0 ? [last, first] : [first, last];
    };
    const key = (p) => `${p[0]},${p[1]}`;
    const starting = new Map();
    for (const s of directed.values()) {
      const k = key(ends(s)[0]);
      if (!starting.has(k)) starting.set(k, []);
      starting.get(k).push(s);
    }
    const rings = [];
    const used = new Set();
    for (const s0 of directed.values()) {
      if (used.has(s0)) continue;
      const ring = [];
      const home = key(ends(s0)[0]);
      let s = s0;
      for (;;) {
        used.add(s);
        ring.push(s);
        const at = key(ends(s)[1]);
        if (at === home) break;
        const next = (starting.get(at) || []).find((t) => !used.has(t));
        if (next === undefined) break;  // a broken outline: the ring ends here
        s = next;
      }
      rings.push(ring);
    }
    return rings;
  }

  points(ring) {
    return topo.ringFromArcs(this.arcs, ring);
  }
}

// The outline's rings as [lon, lat]: the outer rings (wound like the largest ring; more than one
// where the land touches itself at a point) and the holes, each hole marked wet when water lies in
// it: coast of its own, or a lake of the whole landmass inside it.
function shapeOf(t, rings, lakes) {
  const shaped = rings.map((r) => {
    const raw = t.points(r);
    const pts = unwrap(dropClosingPoint(raw));
    return { arcs: r, raw, pts, area: signedArea(pts) };
  });
  shaped.sort((x, y) => Math.abs(y.area) - Math.abs(x.area));
  const sign = Math.sign(shaped[0].area);
  const outers = shaped.filter((r) => Math.sign(r.area) === sign);
  const holes = shaped.filter((r) => Math.sign(r.area) !== sign);
  for (const h of holes) {
    h.wet = h.arcs.some((s) => t.isCoast(s < 0 ? ~s : s)) || lakes.some((lake) => ringContains(h.pts, lake));
  }
  return { outers, holes, wet: holes.some((h) => h.wet) };
}

// Polygons of an outline: each outer ring alone, the wet holes with the largest one (they are
// joined to it by bridges later); dry holes are left out, other polygons fill them.
function polygonsOfShape(shape) {
  const wet = shape.holes.filter((h) => h.wet).map((h) => h.raw);
  return shape.outers.map((o, k) => (k === 0 ? [o.raw].concat(wet) : [o.raw]));
}

function vertices(t, rings) {
  let n = 0;
  for (const r of rings) for (const s of r) n += t.length(s < 0 ? ~s : s);
  return n;
}

// The land of the topology's object (countries; arcs decoded) as polygons (lists of rings of
// [lon, lat]): one polygon a landmass where it fits the limit and holds no lake, else groups of
// its countries.
function landPolygons(topology, objectName, arcs, maxVertices) {
  const t = new Topology(topology, objectName, arcs);
  const assigned = new Int32Array(t.faces.length).fill(-1);
  const out = [];
  for (let f0 = 0; f0 < t.faces.length; f0++) {
    if (assigned[f0] !== -1) continue;
    // The landmass: the faces joined to f0 by borders.
    const mass = [f0];
    assigned[f0] = 0;
    for (let k = 0; k < mass.length; k++) {
      for (const g of t.neighbours(mass[k]).keys()) {
        if (assigned[g] === -1) { assigned[g] = 0; mass.push(g); }
      }
    }
    const whole = shapeOf(t, t.outline(mass), []);
    // Every hole of the whole landmass is water; a point on its shore stands for it.
    const lakes = whole.holes.map((h) => h.pts[0]);
    if (!lakes.length && whole.outers.every((o) => vertices(t, [o.arcs]) <= maxVertices)) {
      out.push(...polygonsOfShape(whole));
      continue;
    }
    // Groups grown from the longest free country, each time by the neighbour that shares the
    // longest border with the group, as long as the group stays within the limit and closes
    // around no water.
    const free = new Set(mass);
    while (free.size) {
      let seed = -1;
      for (const f of free) if (seed === -1 || t.faces[f].vertices > t.faces[seed].vertices) seed = f;
      free.delete(seed);
      const group = new Set([seed]);
      let count = t.faces[seed].vertices;
      const shared = new Map();  // free neighbour -> border shared with the group
      const addNeighbours = (f) => {
        for (const [g, n] of t.neighbours(f)) if (free.has(g)) shared.set(g, (shared.get(g) || 0) + n);
      };
      addNeighbours(seed);
      for (;;) {
        const candidates = [...shared]
          .filter(([g, n]) => free.has(g) && count + t.faces[g].vertices - 2 * n <= maxVertices)
          .sort((x, y) => y[1] - x[1] || x[0] - y[0]);
        let taken = -1;
        for (const [g] of candidates) {
          group.add(g);
          if (!shapeOf(t, t.outline(group), lakes).wet) { taken = g; break; }
          group.delete(g);
        }
        if (taken === -1) break;
        count += t.faces[taken].vertices - 2 * shared.get(taken);
        free.delete(taken);
        shared.delete(taken);
        addNeighbours(taken);
      }
      out.push(...polygonsOfShape(shapeOf(t, t.outline(group), lakes)));
    }
  }
  return out;
}

module.exports = { landPolygons };
