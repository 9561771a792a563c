// The signed-in user's tokens for automation: name, dates and last use, and
// a Revoke button each, asked first since whatever uses the token is
// refused from then on. Tokens are made on the console only
// (`zevo-api token create`), where each is shown once.

import * as api from './api.js';
import { byId, element, paragraph, say } from './dom.js';
import { timeElement } from './dates.js';
import * as messages from './messages.js';

function when(seconds, never) {
  if (seconds === null || seconds === undefined) return never;
  return timeElement(new Date(seconds * 1000).toISOString().replace('.000Z', 'Z'));
}

export class TokensView {
  constructor({ dialog }) {
    this.dialog = dialog;
    this.table = byId('tokens-table');
    this.body = this.table.querySelector('tbody');
    this.message = byId('tokens-status');
  }

  async load() {
    try {
      this.draw((await api.tokens()).tokens);
    } catch (error) {
      if (!(error instanceof api.SessionExpired)) say(this.message, messages.hostRefusal(error), 'error');
    }
  }

  draw(tokens, notice = '') {
    this.body.replaceChildren(...tokens.map((token) => this.row(token)));
    this.table.hidden = tokens.length === 0;
    say(this.message, notice || (tokens.length === 0 ? 'You have no tokens.' : ''), notice ? 'success' : '');
  }

  row(token) {
    const revoke = element('button', { type: 'button', className: 'secondary' }, 'Revoke…');
    revoke.setAttribute('aria-label', `Revoke the token ${token.name}`);
    revoke.addEventListener('click', () => this.revoke(token.name, revoke));
    return element('tr', {},
      element('th', { scope: 'row' }, token.name),
      element('td', {}, when(token.created, '–')),
      element('td', {}, when(token.expires, 'never')),
      element('td', {}, when(token.last_used, 'never')),
      element('td', {}, revoke));
  }

  async revoke(name, opener) {
    const asked = await this.dialog.ask(`Revoke the token ${name}?`,
      [paragraph('Whatever uses it is refused from its next request on. This cannot be undone.')],
      'Revoke');
    if (!asked) {
      opener.focus();
      return;
    }
    try {
      await api.revokeToken(name);
      this.draw((await api.tokens()).tokens, `The token ${name} was revoked.`);
    } catch (error) {
      if (!(error instanceof api.SessionExpired)) say(this.message, messages.hostRefusal(error), 'error');
    }
  }
}
