'use strict';
// Routeing measures (data/charts/routeing.txt) and the two forms the viewer reads:
//  - poly.json: [{"NAME": text, "POINTS": [[lat, lon], ...]}, ...], one object a separation
//    zone, positions as integers in 1/600000 degree, latitude first;
//  - an objects.dat member, lines of text, one object record after another:
//      name / number of coordinate groups / values per group (2) / per group a latitude line and
//      a longitude line (degrees, "." decimal point) / number of attributes / per attribute three
//      lines: name, kind ("S" text, "N" number), value.
//    Every numbered position is a point mark (one group) with the attribute "COLOUR": 1 on a
//    separation line, 2 at a corner of a separation zone. Every line and zone is also a record of
//    all its positions (more than one group), which the chart reads past.
const fs = require('fs');

const POSITION = /^(\d+)\s+(\d+(?:\.\d+)?)\s+([NS])\s+(\d+)\s+(\d+(?:\.\d+)?)\s+([EW])\s+\((\w+)\)$/;

function readRouteing(file) {
  const schemes = [];
  let scheme = null;
  let part = null;
  fs.readFileSync(file, 'utf8').split('\n').forEach((raw, i) => {
    const line = raw.trim();
    if (!line || line.startsWith('#')) return;
    const where = `${file}:${i + 1}`;
    let m;
    if ((m = /^scheme\s+(.+)$/.exec(line))) {
      scheme = { name: m[1], parts: [] };
      schemes.push(scheme);
    } else if ((m = /^(zone|line)\s+(.+)$/.exec(line))) {
      if (!scheme) throw new Error(`${where}: ${m[1]} outside a scheme`);
      part = { kind: m[1], name: m[2], points: [] };
      scheme.parts.push(part);
    } else if ((m = POSITION.exec(line))) {
      if (!part) throw new Error(`${where}: position outside a zone or line`);
      const [, latD, latM, ns, lonD, lonM, ew, number] = m;
      if (Number(latM) >= 60 || Number(lonM) >= 60) throw new Error(`${where}: minutes out of range`);
      const lat = (Number(latD) + Number(latM) / 60) * (ns === 'S' ? -1 : 1);
      const lon = (Number(lonD) + Number(lonM) / 60) * (ew === 'W' ? -1 : 1);
      part.points.push({ lat, lon, number });
    } else {
      throw new Error(`${where}: not understood: ${line}`);
    }
  });
  return schemes;
}

const units = (deg) => Math.round(deg * 600000);
const degrees = (deg) => deg.toFixed(6);

function polyJson(schemes) {
  const zones = [];
  for (const s of schemes) {
    for (const p of s.parts) {
      if (p.kind !== 'zone') continue;
      zones.push({ NAME: `${s.name}: ${p.name}`, POINTS: p.points.map((q) => [units(q.lat), units(q.lon)]) });
    }
  }
  return '[\n' + zones.map((z) => JSON.stringify(z)).join(',\n') + '\n]\n';
}

function objectRecords(schemes) {
  const lines = [];
  const record = (name, points, colour) => {
    lines.push(name, String(points.length), '2');
    for (const q of points) lines.push(degrees(q.lat), degrees(q.lon));
    lines.push('2', 'OBJNAM', 'S', name, 'COLOUR', 'N', String(colour));
  };
  for (const s of schemes) {
    for (const p of s.parts) {
      const colour = p.kind === 'line' ? 1 : 2;
      record(`${s.name}: ${p.name}`, p.points, colour);
      for (const q of p.points) record(`${s.name} (${q.number})`, [q], colour);
    }
  }
  return lines.join('\n') + '\n';
}

module.exports = { readRouteing, polyJson, objectRecords };
