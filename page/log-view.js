// The Log view: the newest system-log lines of the appliance's calls,
// newest first, each with its time and call, narrowed by a filter box. The
// lines of a preview (a call run on a throw-away copy, which changed
// nothing) are marked as such: the server ends each preview with a line
// "preview by USER from ADDRESS: ...".

import * as api from './api.js';
import { element, say } from './dom.js';
import { timeElement } from './dates.js';
import * as messages from './messages.js';

const kLines = 1000;
// Whether the server says `line` is a preview's own ("preview by ...").
function isPreviewLine(line) {
  return Boolean(line.meaning && line.meaning.server === 'preview');
}

// The calls among `lines` that were previews. The server writes the
// preview's own line last, so the newest lines always hold it.
function previewCalls(lines) {
  return new Set(lines.filter(isPreviewLine).map((line) => line.call));
}

// The whole id: ids are a counter, so two calls differ in its last digits.
// The kind is marked once: the preview's own line says "preview by" itself.
function lineItem(line, preview) {
  const marked = preview && !isPreviewLine(line);
  return element('li', { className: preview ? 'log-entry log-preview' : 'log-entry', 'data-call': line.call,
    'data-preview': preview ? 'true' : null },
  timeElement(line.time), ' ',
  element('span', { className: 'log-call', title: 'The call that wrote this line' }, line.call), ' ',
  marked ? element('span', { className: 'log-kind', title: 'A preview: run on a throw-away copy, nothing was changed' }, 'preview') : null,
  marked ? ' ' : null,
  element('span', { className: 'log-text' }, line.line));
}

export class LogView {
  constructor({ list, filter, message }) {
    this.list = list;
    this.filter = filter;
    this.message = message;
    this.lines = [];
    this.previews = new Set();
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
    this.previews = previewCalls(this.lines);
    this.render();
  }

  render() {
    const words = this.filter.value.trim().toLowerCase();
    const shown = this.lines.filter((line) => words === ''
      || line.line.toLowerCase().includes(words) || line.call.includes(words));
    this.list.replaceChildren(...shown.map((line) => lineItem(line, this.previews.has(line.call))));
    if (this.lines.length === 0) say(this.message, 'No call has logged a line since the server started.', '');
    else if (shown.length === 0) say(this.message, 'No line matches the filter.', '');
    else say(this.message, `${shown.length} of ${this.lines.length} lines, newest first.`, '');
  }
}
