// The banner over the status panel when a daemon is switched on but does
// not run: it names the daemon and offers to start it, after the usual
// confirmation. A daemon switched off is the settings' business, not this.

import * as api from './api.js';
import { element, paragraph, say } from './dom.js';
import { kServiceNames } from './messages.js';
import * as messages from './messages.js';

function stoppedServices(services) {
  return (services || []).filter((service) => service.enabled && !service.running && !service.error);
}

export class StoppedBanner {
  // `dialog` asks first; `started()` runs after every start that was tried.
  constructor(root, { dialog, started }) {
    this.root = root;
    this.dialog = dialog;
    this.started = started;
    this.message = root.querySelector('.stopped-message');
    this.list = root.querySelector('.stopped-list');
    this.starting = false;
    this.shown = '';
  }

  render(services) {
    const stopped = stoppedServices(services);
    const names = stopped.map((service) => `${service.name}${service.masked ? ' masked' : ''}`).join(',');
    this.root.hidden = stopped.length === 0 && this.message.hidden;
    if (names === this.shown) return;  // keep the focus on a button still there
    this.shown = names;
    this.list.replaceChildren(...stopped.map((service) => this.item(service)));
  }

  item({ name, masked }) {
    const label = kServiceNames[name] || name;
    // The name says which; it begins with the visible word, as speech input needs.
    const said = [element('strong', {}, `The ${label} is switched on but not running.`), ' ',
      name === 'samba' ? 'Clients cannot reach the shares. ' : ''];
    // systemd starts nothing of a masked unit: no button that cannot work.
    if (masked) return element('li', {}, ...said, 'Its systemd unit is masked: unmask it to start it.');
    const button = element('button', { type: 'button', className: 'start-service', 'data-service': name,
      'aria-label': `Start the ${label}` }, 'Start');
    button.addEventListener('click', () => this.start(name, button));
    return element('li', {}, ...said, button);
  }

  async start(name, button) {
    if (this.starting) return;
    const label = kServiceNames[name] || name;
    const content = [paragraph(`The appliance starts the ${label}. The settings do not change, and `
      + 'connected clients stay connected.')];
    if (!(await this.dialog.ask(`Start the ${label}?`, content, 'Start'))) {
      button.focus();
      return;
    }
    this.starting = true;
    this.dialog.working(`Starting the ${label}…`);
    try {
      await api.startService(name);
      say(this.message, `The ${label} was started.`, 'success');
    } catch (error) {
      if (error instanceof api.SessionExpired) return;
      say(this.message, `The ${label} was not started: ${messages.hostRefusal(error)} `
        + messages.kSeeLog, 'error');
    } finally {
      this.starting = false;
      this.dialog.close();
      this.root.hidden = false;
      this.message.focus();
      this.started();
    }
  }
}
