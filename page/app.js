// The page's entry point: which view shows, and the wiring between the
// sign-in, the settings form, saving and cleaning the cache.

import * as api from './api.js';
import { byId, say, show } from './dom.js';
import { LoginView } from './login-view.js';
import { TokensView } from './tokens-view.js';
import { SettingsForm } from './settings-form.js';
import { loadDescription } from './description.js';
import { SaveFlow } from './save-flow.js';
import { ConfirmDialog } from './confirm-dialog.js';
import { cleanCache } from './clean-cache.js';
import { HistoryView } from './history-view.js';
import { restoreEntry } from './history-restore.js';
import * as messages from './messages.js';
import { StatusPanel } from './status-panel.js';
import { ClientsView, clientsCards, clientsTable } from './clients-view.js';
import { LogView } from './log-view.js';
import { SharesView, sharesCards, sharesTable } from './shares-view.js';
import { Smb1Warning } from './smb1-warning.js';
import { reserveSaveBarSpace } from './save-bar-space.js';
import { returnFocus } from './focus-return.js';
import { showHostName } from './host-name.js';
import { OtherSessions } from './other-sessions.js';
import { followRoutes, goTo, routeOf } from './view-routes.js';
import { guardUnsavedEdits } from './unsaved-guard.js';

const views = {
  loading: byId('loading-view'),
  login: byId('login-view'),
  settings: byId('settings-view'),
  shares: byId('shares-view'),
  history: byId('history-view'),
  clients: byId('clients-view'),
  log: byId('log-view'),
};
const signedInViews = new Set(['settings', 'shares', 'history', 'clients', 'log']);
const account = byId('account');
const saveButton = byId('save');
const undoButton = byId('undo');
const pending = byId('pending');
const cleanButton = byId('clean-cache');
const logoutButton = byId('logout');
const settingsFields = byId('settings-fields');

let busy = false;
let settingsShown = false;

let statusPanel = null;

function showView(name) {
  for (const [key, view] of Object.entries(views)) show(view, key === name);
  if (statusPanel && name === 'settings') statusPanel.start();
  else if (statusPanel) statusPanel.stop();
  show(account, signedInViews.has(name));
  show(byId('view-nav'), signedInViews.has(name));
  for (const key of signedInViews) {
    const button = byId(`nav-${key}`);
    if (key === name) button.setAttribute('aria-current', 'page');
    else button.removeAttribute('aria-current');
  }
}

function status(text, tone) {
  say(byId('status'), text, tone);
}

let smb1Warning = null;

function updateSaveButton(changed) {
  if (smb1Warning) smb1Warning.update();
  const count = Object.keys(changed).length;
  saveButton.disabled = busy || count === 0;
  undoButton.disabled = busy || count === 0;
  pending.textContent = count === 0 ? 'No unsaved changes.'
    : `${count} unsaved change${count === 1 ? '' : 's'}.`;
}

const form = new SettingsForm(settingsFields, updateSaveButton);
reserveSaveBarSpace(document.querySelector('.save-bar'));
const dialog = new ConfirmDialog(byId('confirm-dialog'));
const otherSessions = new OtherSessions({ form, say: (text) => status(text, 'info'), busy: () => busy });

function setBusy(value) {
  busy = value;
  form.setBusy(value);
  cleanButton.disabled = value;
  logoutButton.disabled = value;
  updateSaveButton(form.changes());
}

// `keep`: typed values that stay on the page where they differ from the
// appliance's (after a failed save).
async function loadSettings(keep = {}) {
  const reply = await api.call('get', {});
  if (!reply.success) {
    status(`The settings could not be read. ${messages.kNotApplied}`, 'error');
    return false;
  }
  form.fill(reply.data, keep);
  otherSessions.loaded();
  show(byId('domain-controller-note'), reply.data.enable_adserver === true);
  return true;
}

function report(content) {
  show(byId('call-report'), content !== null);
  byId('call-report-body').replaceChildren(...(content || []));
}

statusPanel = new StatusPanel(byId('status-panel'), {
  dialog,
  onSettingsChange: (change) => otherSessions.seen(change),
  onShowClients: () => goTo({ view: 'clients' }, openRoute),
  onShowEntry: (id) => goTo({ view: 'history', entry: id }, openRoute),
});

const saveFlow = new SaveFlow({
  form, dialog, status, reload: loadSettings, setBusy, report,
  saved: () => statusPanel.refreshNow(),
  outsideChange: () => statusPanel.outsideChange(),
  newerSettings: () => otherSessions.compare(),
  outcome: byId('status'),
});

// The save bar's message is about the last save, undo or sign-in: an edit
// makes it stale, and it goes (a message of a save still running stays).
for (const type of ['input', 'change']) {
  settingsFields.addEventListener(type, () => {
    if (byId('status').dataset.tone !== 'progress') status('', '');
  });
}

byId('clients-table-place').append(clientsTable(), clientsCards());
const clientsView = new ClientsView({ table: byId('clients-table'), cards: byId('clients-cards'),
  message: byId('clients-status'), week: byId('week-pictures') });
const logView = new LogView({ list: byId('log-list'), filter: byId('log-filter'), message: byId('log-status') });

byId('shares-table-place').append(sharesTable(), sharesCards());
const sharesView = new SharesView({ dialog });

function showClients() {
  showView('clients');
  clientsView.load();
}

const tokensView = new TokensView({ dialog });

// The heading of the view takes the focus after a sign-in (the Save
// button is disabled until something changes, and cannot hold it).
function focusView() {
  const shown = Object.entries(views).find(([key, view]) => signedInViews.has(key) && !view.hidden);
  if (shown) byId(`${shown[0]}-title`).focus();
}

async function signedIn(user) {
  byId('user-name').textContent = user;
  login.remember(user);
  tokensView.load();
  if (settingsShown) {
    // Back after an expired session: what was typed is still in the form.
    showView('settings');
    status(messages.kSignedInAgain, 'info');
    focusView();
    return;
  }
  showView('loading');
  try {
    if (!form.built) {
      form.build(await loadDescription());
      // The field exists once the form is built from the description.
      const lowest = byId('field-smb_min_protocol');
      if (lowest) smb1Warning = new Smb1Warning(lowest);
    }
    await loadSettings();
  } catch (error) {
    if (error instanceof api.SessionExpired) return;
    status(messages.hostRefusal(error), 'error');
  }
  settingsShown = form.built;
  // A form that could not be built still shows the settings view, with why.
  if (settingsShown) openRoute(routeOf(window.location.hash));
  else showView('settings');
  focusView();
}

const login = new LoginView(signedIn);

function showLogin(notice) {
  dialog.close();
  showView('login');
  login.open(notice);
}

api.onSessionExpired(() => {
  api.forgetSession();
  showLogin(messages.kSessionExpired);
});

byId('settings-form').addEventListener('submit', (event) => {
  event.preventDefault();
  saveFlow.save();
});

undoButton.addEventListener('click', () => {
  form.clearErrors();
  form.fill(form.baseline);
  status('Your changes were undone.', '');
});

function historyStatus(text, tone) {
  say(byId('history-status'), text, tone);
}

const historyView = new HistoryView({
  list: byId('history-list'),
  more: byId('history-more'),
  message: byId('history-status'),
  restore: (entry) => restoreEntry(entry, {
    dialog,
    // The list is drawn anew after a restore: the focus goes to the same
    // entry's new button, or to the outcome.
    returnFocus: (opener) => returnFocus(opener,
      byId(`history-entry-${entry.id}`)?.querySelector('button.restore'), byId('history-status')),
    status: historyStatus,
    setBusy: (value) => {
      setBusy(value);
      historyView.setBusy(value);
      byId('history-refresh').disabled = value;
      byId('nav-settings').disabled = value;
      byId('nav-shares').disabled = value;
      byId('nav-clients').disabled = value;
      byId('nav-log').disabled = value;
    },
    done: async () => {
      await loadSettings();
      const outcome = byId('history-status').textContent;
      const tone = byId('history-status').dataset.tone;
      await historyView.load();
      historyStatus(outcome, tone);
    },
  }),
});

// The view a route names, once signed in (before that the sign-in shows,
// and the route is opened after it).
function openRoute({ view, entry }) {
  if (!settingsShown) return;
  if (view === 'history' && entry) {
    showHistoryEntry(entry);
  } else if (view === 'history') {
    showView('history');
    historyView.load();
  } else if (view === 'shares') {
    showView('shares');
    sharesView.load();
  } else if (view === 'clients') {
    showClients();
  } else if (view === 'log') {
    showView('log');
    logView.load();
  } else {
    showView('settings');
  }
}
followRoutes(openRoute);
guardUnsavedEdits(() => settingsShown
  && (Object.keys(form.changes()).length > 0 || sharesView.editor.hasEdits()));
for (const view of signedInViews) {
  byId(`nav-${view}`).addEventListener('click', () => goTo({ view }, openRoute));
}
// The History with entry `id` in view, as the status panel's link asks.
async function showHistoryEntry(id) {
  showView('history');
  await historyView.load();
  const item = byId(`history-entry-${id}`);
  if (item) {
    item.setAttribute('tabindex', '-1');
    item.scrollIntoView({ block: 'center' });
    item.focus();
  }
}
byId('history-refresh').addEventListener('click', () => historyView.load());
byId('clients-refresh').addEventListener('click', () => clientsView.load());
byId('log-refresh').addEventListener('click', () => logView.load());

cleanButton.addEventListener('click', async () => {
  await cleanCache({ dialog, status, setBusy });
  returnFocus(cleanButton, byId('status'));
});

logoutButton.addEventListener('click', async () => {
  try {
    await api.logout();
  } catch (error) {
    // The session ends on the page whatever the server answered.
  }
  settingsShown = false;
  status('', '');
  report(null);
  sharesView.editor.close();
  showLogin('You have logged out.');
});

async function start() {
  showHostName(await api.appliance());
  let session = null;
  try {
    session = await api.resumeSession();
  } catch (error) {
    session = null;
  }
  if (session) await signedIn(session.user);
  else showLogin('');
}

start();
