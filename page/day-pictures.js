// The pictures of the file service's day: the status panel's last 24 hours
// and the Clients view's last 7 days, each a chart and the same figures as
// a table (visually hidden: the chart shows them) for screen readers.

import * as api from './api.js';
import { element } from './dom.js';
import { chartSeries, periods } from './sample-figures.js';
import { DayChart } from './day-chart.js';

const kHourFormat = new Intl.DateTimeFormat(undefined, { weekday: 'short', hour: 'numeric', minute: '2-digit' });
const kDayFormat = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium' });
// Samples change once a minute: asked again no sooner.
const kFreshMs = 60000;

function shown(value) {
  return value === null ? 'unknown' : String(value);
}

function tableOf(rows, { days, caption }) {
  const format = days ? kDayFormat : kHourFormat;
  const head = [days ? 'Day' : 'Hour from', 'Most clients', 'Most files open',
    'Minutes with a daemon not running', 'Calls', 'Refused calls'];
  // In a box of its own: a table grows to its rows whatever its height says.
  return element('div', { className: 'visually-hidden' }, element('table', { className: 'samples-table' },
    element('caption', {}, caption),
    element('thead', {}, element('tr', {}, ...head.map((name) => element('th', { scope: 'col' }, name)))),
    element('tbody', {}, ...rows.map((row) => element('tr', {},
      element('th', { scope: 'row' }, format.format(new Date(row.start * 1000))),
      ...[shown(row.clients), shown(row.openFiles), row.downMinutes, row.calls, row.refusals]
        .map((value) => element('td', {}, String(value))))))));
}

export class DayPictures {
  // `root`: a figure with a .chart-place, a .samples-note and a .table-place.
  constructor(root, { hours, caption }) {
    this.root = root;
    this.hours = hours;
    this.caption = caption;
    this.days = hours > 24;
    this.note = root.querySelector('.samples-note');
    this.tablePlace = root.querySelector('.table-place');
    this.chart = new DayChart(root.querySelector('.chart-place'), { days: this.days });
    this.loadedAt = 0;
  }

  // Asks for the samples unless those shown are fresh (`force`: anyway).
  async load(force = false) {
    if (!force && Date.now() - this.loadedAt < kFreshMs) return;
    this.loadedAt = Date.now();
    let data;
    try {
      data = await api.samples(this.hours);
    } catch (error) {
      if (error instanceof api.SessionExpired) return;
      this.note.textContent = `The samples could not be read (${error.reason || error.message}).`;
      this.loadedAt = 0;
      return;
    }
    this.show(data);
  }

  show(data) {
    const count = data.time.length;
    this.root.dataset.samples = String(count);
    this.note.textContent = count === 0
      ? 'No samples yet: the appliance takes one a minute.'
      : `${count} sample${count === 1 ? '' : 's'}, one a minute. Clients and files open on the left-hand axis, daemons not running on the right.`;
    // A week of minutes is more than a chart's width: the most of each hour.
    this.chart.show(chartSeries(data, this.days ? 3600 : data.every), [data.now - data.hours * 3600, data.now]);
    this.tablePlace.replaceChildren(tableOf(periods(data, this.days ? 86400 : 3600),
      { days: this.days, caption: this.caption }));
  }
}
