// The description of the settings API's keys, as the server serves it
// (GET /api/describe/{api}/{version}): each key's type, values, text limits
// and words for the page, the keys the API takes only together and the
// ranges its values keep. Loaded once after signing in; the form, the checks
// before a save and the history's names read it here.

import * as api from './api.js';

let description = null;
let keysByName = new Map();

export async function loadDescription() {
  if (description === null) {
    const loaded = await api.describe();
    keysByName = new Map(loaded.keys.map((key) => [key.name, key]));
    description = loaded;
  }
  return description;
}

// The description of one key, or undefined.
export function describedKey(name) {
  return keysByName.get(name);
}

// The keys a set that carries `name` carries too.
export function partnersOf(name) {
  return togetherPairs()
    .filter((pair) => pair.key === name).map((pair) => pair.with);
}

// [{key, with, alone}]: the keys the API takes only together, and what a
// key sent alone does.
export function togetherPairs() {
  return description ? description.together : [];
}

// [{low, high}]: the two keys of each range the values keep.
export function ranges() {
  return description ? description.ranges : [];
}
