// The Log view: the newest system-log lines of the appliance's calls,
// newest first, each with its time and call, narrowed by a filter box.

import * as api from './api.js';
import { element, say } from './dom.js';
import { localTime } from './status-panel.js';
import * as messages from './messages.js';

const kLines = 1000;

export class LogView {
  constructor({ list, filter, message }) {
    this.list = list;
    this.filter = filter;
    this.message = message;
    this.lines = [];
    filter.addEventListener('input', () => this.render());
  }

  async load() {
    say(this.message, 'Reading the log…', 'progress');
    try {
      this.lines = (await api.log(kLines)).lines;
    } catch (error) {
      if (error instanceof api.SessionExpired) return;
      say(this.message, messages.hostRefusal(error), 'error');
      return;
    }
    this.render();
  }

  render() {
    const words = this.filter.value.trim().toLowerCase();
    const shown = this.lines.filter((line) => words === ''
      || line.line.toLowerCase().includes(words) || line.call.startsWith(words));
    this.list.replaceChildren(...shown.map((line) => element('li', { className: 'log-entry', 'data-call': line.call },
      element('time', { datetime: line.time, title: `${line.time} (UTC)` }, localTime(line.time)), ' ',
      element('span', { className: 'log-call', title: 'The call that wrote this line' }, line.call.slice(0, 8)), ' ',
      element('span', { className: 'log-text' }, line.line))));
    if (this.lines.length === 0) say(this.message, 'No call has logged a line since the server started.', '');
    else if (shown.length === 0) say(this.message, 'No line matches the filter.', '');
    else say(this.message, `${shown.length} of ${this.lines.length} lines, newest first.`, '');
  }
}
