// Which appliance this is, where a person looks with several open: the
// browser's tab, the top bar and the sign-in form (GET /api/appliance).

import { byId } from './dom.js';

export function showHostName({ host_name: host }) {
  if (!host) return;
  document.title = `${host} – ${document.title}`;
  byId('host-name').textContent = host;
  byId('host-name').hidden = false;
  byId('login-title').textContent = `Sign in to ${host}`;
}
