// One chart of the status samples, drawn by uPlot (served by the appliance
// itself, page-vendor/): clients and open files as lines, the daemons not
// running as steps on the right-hand axis. Its colours are the page's own,
// read again when the colour scheme changes, and it follows its box's width.

import uPlot from './vendor/uPlot.esm.js';

function colours() {
  const style = getComputedStyle(document.documentElement);
  const value = (name) => style.getPropertyValue(name).trim();
  return { ink: value('--ink'), muted: value('--muted'), line: value('--line'),
    accent: value('--accent'), good: value('--good'), bad: value('--bad') };
}

// `span`: [from, to] of the time axis, the whole period asked for.
function options(width, { days, span }) {
  const c = colours();
  const axis = (extra) => ({ stroke: c.muted, grid: { stroke: c.line, width: 1 }, ticks: { stroke: c.line }, ...extra });
  const whole = (u, values) => values.map((v) => (Number.isInteger(v) ? String(v) : ''));
  return {
    width,
    height: 180,
    cursor: { drag: { x: false, y: false } },
    legend: { live: false },
    scales: { x: { time: true, range: () => span }, y: { range: (u, min, max) => [0, Math.max(4, max + 1)] },
      down: { range: [0, 3] } },
    axes: [
      axis(days ? { values: '{MMM} {D}', incrs: [86400] } : { values: '{HH}:{mm}' }),
      axis({ values: whole, size: 40 }),
      axis({ scale: 'down', side: 1, values: whole, size: 30, grid: { show: false } }),
    ],
    series: [
      {},
      { label: 'Clients connected', stroke: c.accent, width: 2, points: { show: false } },
      { label: 'Files open', stroke: c.good, width: 2, dash: [6, 3], points: { show: false } },
      { label: 'Daemons not running', stroke: c.bad, width: 2, scale: 'down',
        paths: uPlot.paths.stepped({ align: 1 }), points: { show: false } },
    ],
  };
}

export class DayChart {
  // `days`: the time axis names days rather than times of day.
  constructor(place, { days = false } = {}) {
    this.place = place;
    this.days = days;
    this.series = null;
    this.plot = null;
    new ResizeObserver(() => this.draw()).observe(place);
    matchMedia('(prefers-color-scheme: dark)').addEventListener('change', () => this.draw());
  }

  show(series, span) {
    this.series = series;
    this.span = span;
    this.draw();
  }

  draw() {
    const width = Math.floor(this.place.clientWidth);
    if (!this.series || width === 0) return;
    if (this.plot) this.plot.destroy();
    this.plot = new uPlot(options(width, { days: this.days, span: this.span }), this.series, this.place);
    // The table beside it says the same for screen readers.
    this.plot.root.setAttribute('aria-hidden', 'true');
  }
}
