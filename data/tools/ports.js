'use strict';
// The seaport list (data/ports/seaports.txt) and its form in ports.json: one array of 13 items a
// port, ordered by code in ordinal order so that lookups by code can bisect:
//   0 UN/LOCODE, 1 latitude, 2 longitude, 3 country name, 4 local name (unused, ""),
//   5 kind letters ("C" cargo, "P" passenger, "I" inland, "O" offshore), 6 kind bits
//   (1 cargo, 2 passenger, 4 inland, 8 offshore), 7 to 10 reserved (0), 11 name, 12 MID.
const fs = require('fs');

// Territories without maritime identification digits of their own register under these.
const MID_OF_TERRITORY = { IM: 232, JE: 232, GG: 232, GU: 338, SX: 306, YT: 226 };
const KIND_BITS = { C: 1, P: 2, I: 4, O: 8 };

function readPorts(file) {
  const ports = [];
  const seen = new Set();
  fs.readFileSync(file, 'utf8').split('\n').forEach((line, i) => {
    const text = line.trim();
    if (!text || text.startsWith('#')) return;
    const m = /^([A-Z]{2}[A-Z0-9]{3})\s+(-?\d+(?:\.\d+)?)\s+(-?\d+(?:\.\d+)?)\s+([CPIO]+)\s+(\S.*)$/.exec(text);
    if (!m) throw new Error(`${file}:${i + 1}: not a port line: ${text}`);
    const [, code, lat, lon, kind, name] = m;
    if (seen.has(code)) throw new Error(`${file}:${i + 1}: ${code} listed twice`);
    seen.add(code);
    const port = { code, lat: Number(lat), lon: Number(lon), kind, name };
    if (Math.abs(port.lat) >= 85 || Math.abs(port.lon) > 180) {
      throw new Error(`${file}:${i + 1}: ${code} position out of range`);
    }
    ports.push(port);
  });
  return ports;
}

function countryIndex(countries) {
  const byIso = new Map();
  for (const [mid, name, iso] of countries) {
    if (iso && !byIso.has(iso)) byIso.set(iso, { mid, name });
  }
  return byIso;
}

function portsJson(ports, countries) {
  const byIso = countryIndex(countries);
  const byMid = new Map(countries.map(([mid, name]) => [mid, name]));
  const rows = ports.map((p) => {
    const iso = p.code.slice(0, 2);
    let country = byIso.get(iso);
    if (!country && MID_OF_TERRITORY[iso]) {
      const mid = MID_OF_TERRITORY[iso];
      country = { mid, name: byMid.get(mid) };
    }
    if (!country) throw new Error(`${p.code}: no country with ISO code ${iso} in cinfo.json`);
    let bits = 0;
    for (const c of p.kind) bits |= KIND_BITS[c];
    return [p.code, p.lat, p.lon, country.name, '', p.kind, bits, 0, 0, 0, 0, p.name, country.mid];
  });
  // Ordinal order of the code (all codes are ASCII), as the reader's bisection expects.
  rows.sort((a, b) => (a[0] < b[0] ? -1 : a[0] > b[0] ? 1 : 0));
  return '[\n' + rows.map((r) => JSON.stringify(r)).join(',\n') + '\n]\n';
}

module.exports = { readPorts, portsJson, MID_OF_TERRITORY };
