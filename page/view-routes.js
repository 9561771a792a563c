// Each view has its own address, so that Back, Forward, a reload and a
// bookmark reach it: #/settings, #/shares, #/history, #/history/ID (that
// entry in view), #/clients and #/log. Anything else is the settings.

const kRoute = /^#\/(settings|shares|history|clients|log)(?:\/([1-9][0-9]*))?$/;

// {view, entry}: entry is the id of a History entry, or null.
export function routeOf(hash) {
  const match = kRoute.exec(hash || '');
  if (!match) return { view: 'settings', entry: null };
  return { view: match[1], entry: match[1] === 'history' && match[2] ? Number(match[2]) : null };
}

function hashOf({ view, entry }) {
  return entry ? `#/${view}/${entry}` : `#/${view}`;
}

// `open(route)` shows a route whenever the address changes (a link, Back).
export function followRoutes(open) {
  window.addEventListener('hashchange', () => open(routeOf(window.location.hash)));
}

// Goes to `route`: a new entry of the browser's history, unless the page
// is there already, when the view is shown again (and so read anew).
export function goTo(route, open) {
  const hash = hashOf({ view: route.view, entry: route.entry || null });
  if (window.location.hash === hash) open(routeOf(hash));
  else window.location.hash = hash;
}
