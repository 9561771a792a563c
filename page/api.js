// The page's one way to the server. The CSRF token lives in this module's
// memory only; the session itself is the server's HttpOnly cookie.

const kApi = 'ZEVO.Core.FileServ.SMB';

let csrfToken = null;
const kStaleToken = /CSRF token/;
let sessionExpiredHandler = () => {};

// The server no longer knows the session (expired or ended elsewhere).
export class SessionExpired extends Error {
  constructor() { super('The session has expired.'); }
}

// The server refused the request before the module saw it.
export class HostRefusal extends Error {
  constructor(status, reason) {
    super(reason || `HTTP ${status}`);
    this.status = status;
    this.reason = reason || '';
  }
}

export function onSessionExpired(handler) {
  sessionExpiredHandler = handler;
}

export function forgetSession() {
  csrfToken = null;
}

async function send(method, path, body) {
  // The history names where each change came from.
  const headers = { Accept: 'application/json', 'X-Zevo-Client': 'page' };
  if (body !== undefined) headers['Content-Type'] = 'application/json';
  if (csrfToken !== null) headers['X-CSRF-Token'] = csrfToken;
  let response;
  try {
    response = await fetch(path, {
      method,
      headers,
      body: body === undefined ? undefined : JSON.stringify(body),
      credentials: 'same-origin',
      cache: 'no-store',
    });
  } catch (networkError) {
    throw new HostRefusal(0, 'The appliance cannot be reached. Check the network and try again.');
  }
  let json = null;
  try {
    json = await response.json();
  } catch (notJson) {
    json = null;
  }
  return { status: response.status, json, headers: response.headers };
}

function reasonOf(json) {
  return json && json.error && typeof json.error.reason === 'string' ? json.error.reason : '';
}

function acceptSession(json) {
  csrfToken = json.data.csrf_token;
  return { user: json.data.user };
}

// Resolves to {user} on success, {prompt: {prompt, echo, step, messages}}
// when the appliance asks more (a one-time code: answer it with
// answerLogin), or {refused: status, retryAfter} for a refused login (401
// wrong name, password or answer, 403 not an administrator, 429 too many
// attempts).
export function login(user, password) {
  return loginStep({ user, password });
}

// The answer to the prompt of a login's step; resolves as login does.
export function answerLogin(step, answer) {
  return loginStep({ step, answer });
}

async function loginStep(body) {
  const { status, json, headers } = await send('POST', '/api/login', body);
  if (status === 200 && json && json.success) {
    if (json.data && typeof json.data.step === 'string') return { prompt: json.data };
    return acceptSession(json);
  }
  if (status === 401 || status === 403 || status === 429) {
    return { refused: status, retryAfter: retryAfterSeconds(headers, json) };
  }
  throw new HostRefusal(status, reasonOf(json));
}

function retryAfterSeconds(headers, json) {
  const header = Number.parseInt(headers.get('Retry-After') || '', 10);
  if (Number.isFinite(header)) return header;
  const error = (json && json.error) || {};
  for (const name of ['retry_after', 'seconds']) {
    if (Number.isFinite(error[name])) return error[name];
  }
  return null;
}

// What the appliance says of itself before anyone signs in: {host_name}
// ("" when it has no plain name). Never fails: an older server or none
// answers {host_name: ''}.
export async function appliance() {
  try {
    const { status, json } = await send('GET', '/api/appliance');
    if (status === 200 && json && json.success && typeof json.data.host_name === 'string') {
      return json.data;
    }
  } catch (error) {
    // The sign-in still works without the name.
  }
  return { host_name: '' };
}

// After a reload of the page: the cookie may still hold a session. Resolves
// to {user} or null.
export async function resumeSession() {
  const { status, json } = await send('GET', '/api/session');
  if (status === 200 && json && json.success) return acceptSession(json);
  return null;
}

export async function logout() {
  try {
    await send('POST', '/api/logout', {});
  } finally {
    forgetSession();
  }
}

// A call's reply carries the id under which the server keeps the lines it
// logged (X-Call-Id): given as the reply's callId, outside its JSON.
async function post(path, params) {
  let { status, json, headers } = await send('POST', path, params);
  // The session was made anew in another tab (a sign-out and a sign-in):
  // the cookie is the new one, this page's token the old one's. Fetched
  // again, the request is sent once more.
  if (status === 403 && kStaleToken.test(reasonOf(json)) && await resumeSession()) {
    ({ status, json, headers } = await send('POST', path, params));
  }
  if (status === 401) {
    sessionExpiredHandler();
    throw new SessionExpired();
  }
  if (status !== 200 || !json || typeof json.success !== 'boolean') {
    throw new HostRefusal(status, reasonOf(json));
  }
  Object.defineProperty(json, 'callId', { value: headers.get('X-Call-Id') || '', enumerable: false });
  return json;
}

async function get(path) {
  const { status, json } = await send('GET', path);
  if (status === 401) {
    sessionExpiredHandler();
    throw new SessionExpired();
  }
  if (status !== 200 || !json || json.success !== true) {
    throw new HostRefusal(status, reasonOf(json));
  }
  return json.data;
}

// The version of the API the page speaks: its current one, as the server
// tells it in its list (the highest with a get), asked once.
let versionAsked = null;
function apiVersion() {
  if (versionAsked === null) {
    versionAsked = get('/api/list').then((rows) => {
      const row = (rows || []).find((entry) => entry.api === kApi && entry.current === true);
      if (!row) throw new HostRefusal(0, `The appliance does not serve ${kApi}.`);
      return row.version;
    });
    // A failed look (the session ended meanwhile) is asked again next time.
    versionAsked.catch(() => { versionAsked = null; });
  }
  return versionAsked;
}

// The history of changes, newest first: {entries, next_before}. A 503
// (HostRefusal) means the history is unavailable; calls still work.
export function history(limit, before) {
  const query = new URLSearchParams({ limit: String(limit) });
  if (before) query.set('before', String(before));
  return get(`/api/history?${query}`);
}

// One entry whole, with the system-log lines its call wrote (log).
export function historyEntry(id) {
  return get(`/api/history/${encodeURIComponent(id)}`);
}

// What restoring the settings from before entry `id` would send and do:
// {request, changes, not_restored, preview}.
export async function previewRestore(id) {
  const json = await post(`/api/history/${encodeURIComponent(id)}/preview`, {});
  return json.data;
}

// Restores them: {entry, reply, changes, not_restored}.
export async function restore(id) {
  const json = await post(`/api/history/${encodeURIComponent(id)}/restore`, {});
  return json.data;
}

// The keys of the settings API: {api, version, keys, together, ranges}.
export async function describe() {
  return get(`/api/describe/${kApi}/${await apiVersion()}`);
}

// A call of the settings API: resolves to {success, data} or
// {success:false, error:{code}} exactly as the module answered.
export async function call(method, params) {
  return post(`/api/call/${kApi}/${await apiVersion()}/${method}`, params);
}

// What a set would do, without doing it: {reply, files, services, clients,
// log, samba_check}.
export async function previewSet(params) {
  const json = await post(`/api/preview/${kApi}/${await apiVersion()}/set`, params);
  if (!json.success) throw new HostRefusal(200, reasonOf(json) || 'The preview could not be made.');
  return json.data;
}

// The services and connected clients now: {services:[...], clients:{...}}.
export function status() {
  return get('/api/status');
}

// The status sampled each minute over the last `hours` hours (columns of
// figures: {every, time, sessions, open_files, services, calls, refusals}).
export function samples(hours) {
  return get(`/api/samples?hours=${encodeURIComponent(String(hours))}`);
}

// Starts a daemon that is switched on but not running.
export function startService(name) {
  return post(`/api/services/${encodeURIComponent(name)}/start`, {});
}

// The newest system-log lines of the calls, newest first: {lines:[{id,time,call,line}]}.
export function log(limit) {
  return get(`/api/log?limit=${encodeURIComponent(String(limit))}`);
}

// The lines one call logged, oldest first; [] when the server names no call.
export async function callLog(callId) {
  if (!callId) return [];
  const data = await get(`/api/log?call=${encodeURIComponent(callId)}`);
  return data.lines;
}

// The lines a call's reply names, for saying why it failed: [] when they
// cannot be read (the failure is told without them).
export async function linesOfReply(reply) {
  try {
    return await callLog(reply.callId);
  } catch (error) {
    if (error instanceof SessionExpired) throw error;
    return [];
  }
}

// The signed-in user's tokens for automation: {tokens:[{name, user,
// created, expires, last_used}]}, times in seconds since the epoch (null:
// never).
export function tokens() {
  return get('/api/tokens');
}

export function revokeToken(name) {
  return post(`/api/tokens/${encodeURIComponent(name)}/revoke`, {});
}

// The shared folders' API: list, set and remove.
const kSharesApi = 'ZEVO.Core.FileServ.SMBShare';
const kSharesVersion = 1;

// The fields of a share: {api, version, keys, ...}, as describe's.
export function describeShares() {
  return get(`/api/describe/${kSharesApi}/${kSharesVersion}`);
}

// Resolves to the reply exactly as the module answered, as call does.
export function shareCall(method, params) {
  return post(`/api/call/${kSharesApi}/${kSharesVersion}/${method}`, params);
}

// What a set or remove of a share would do, as previewSet answers it.
export async function sharePreview(method, params) {
  const json = await post(`/api/preview/${kSharesApi}/${kSharesVersion}/${method}`, params);
  if (!json.success) throw new HostRefusal(200, reasonOf(json) || 'The preview could not be made.');
  return json.data;
}
