// What the confirmation shows of a preview: the changed settings, what
// happens to connected clients, the daemons acted on and the changed lines
// of the configuration files (collapsed until asked for).

import { describedKey } from './description.js';
import { kServiceActions, kServiceNames } from './messages.js';
import { element } from './dom.js';
import { disconnectedText, someoneDisconnected } from './clients-text.js';

// A value of a described key as the form names it.
export function shownValue(key, value) {
  if (key.type === 'boolean') return value ? 'on' : 'off';
  if (key.values) {
    const index = key.values.indexOf(value);
    return index >= 0 ? key.value_labels[index] : String(value);
  }
  return value === '' ? '(empty)' : `"${value}"`;
}

function changeList(changed, baseline) {
  const items = Object.entries(changed).map(([name, value]) => {
    const key = describedKey(name);
    return element('li', {}, element('strong', {}, key.label), ': ',
      shownValue(key, baseline[name]), ' → ', shownValue(key, value));
  });
  return element('ul', { className: 'change-list' }, ...items);
}

// `clientsNow`: the status's clients, so that those disconnected are named.
// The red box only when someone will be disconnected; a restart with
// nobody connected is said plainly.
function clientImpact(preview, clientsNow) {
  const disconnected = preview.clients === 'disconnected';
  const text = disconnected ? disconnectedText(clientsNow) : 'Connected clients stay connected.';
  const tone = !disconnected ? 'impact-keep'
    : someoneDisconnected(clientsNow) ? 'impact-disconnect' : 'impact-nobody';
  return element('p', { className: `impact ${tone}`, 'data-clients': preview.clients }, text);
}

function serviceList(services) {
  if (services.length === 0) {
    return element('p', { className: 'services' }, 'No service is started, stopped, restarted or reloaded.');
  }
  // An action on one share names it: "Close the connections to the share public".
  const items = services.map(({ action, service, share }) => element('li', {},
    `${kServiceActions[action] || action}${share ? ` ${share}` : ''}: ${kServiceNames[service] || service}`));
  return element('ul', { className: 'services' }, ...items);
}

function diffBlock(file) {
  const heading = element('h4', {}, file.path);
  if (typeof file.diff !== 'string' || file.diff === '') {
    return element('div', { className: 'file-diff' }, heading,
      element('p', {}, 'Changed; its contents are not shown.'));
  }
  const lines = file.diff.split('\n').filter((line, i, all) => i < all.length - 1 || line !== '');
  const code = element('code', {}, ...lines.map((line) => {
    const kind = line.startsWith('@@') ? 'hunk'
      : line.startsWith('+++') || line.startsWith('---') ? 'header'
      : line.startsWith('+') ? 'added' : line.startsWith('-') ? 'removed' : 'context';
    return element('span', { className: `diff-${kind}` }, line || " ");
  }));
  return element('div', { className: 'file-diff' }, heading, element('pre', { tabindex: '0' }, code));
}

export function fileDetails(files) {
  if (files.length === 0) return element('p', {}, 'No configuration file changes.');
  const summary = element('summary', {},
    `Changed lines in ${files.length} configuration file${files.length === 1 ? '' : 's'}`);
  return element('details', { className: 'files' }, summary, ...files.map(diffBlock));
}

// Samba's own check of the files the change leaves (testparm).
function sambaCheck(check) {
  if (!check) return null;
  if (check.ok) {
    return element('p', { className: 'samba-check', 'data-ok': 'true' },
      'Samba accepts the new configuration.');
  }
  return element('div', { className: 'samba-check', 'data-ok': 'false' },
    element('p', {}, 'Samba\'s check of the new configuration says:'),
    element('ul', {}, ...check.messages.map((text) => element('li', {}, text))));
}

// What a previewed call does: clients (named from `clientsNow` when given,
// or `clientsLine` when the caller says it in its own words), daemons,
// Samba's check and the changed lines.
export function impactContent(preview, clientsNow, clientsLine = clientImpact(preview, clientsNow)) {
  const files = preview.files || [];
  const services = preview.services || [];
  const nothing = files.length === 0 && services.length === 0
    ? element('p', { className: 'nothing-changes' },
      'The appliance\'s configuration stays as it is: this save changes nothing there.')
    : null;
  return [
    element('h3', {}, 'What happens'),
    nothing,
    clientsLine,
    serviceList(services),
    sambaCheck(preview.samba_check),
    fileDetails(files),
  ].filter(Boolean);
}

// Does the previewed call disconnect clients or restart or stop a daemon?
// Its confirmation then starts on Cancel.
export function disrupts(preview) {
  return preview.clients === 'disconnected'
    || (preview.services || []).some(({ action }) => action === 'restart' || action === 'stop');
}

export function previewContent(preview, changed, baseline, clientsNow) {
  return [
    element('h3', {}, 'You change'),
    changeList(changed, baseline),
    ...impactContent(preview, clientsNow),
  ];
}

