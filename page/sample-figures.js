// The status samples (GET /api/samples: one a minute) shaped for the
// pictures: the series a chart draws, with a gap wherever the server took
// no sample, and the same figures by hour or by day for the table that
// screen readers read.

const kServices = ['samba', 'nmbd', 'winbindd'];

// Daemons not running in sample `i`; null when none was told.
function daemonsDown(data, i) {
  const told = kServices.map((name) => data.services[name][i]).filter((value) => value !== null);
  return told.length === 0 ? null : told.filter((value) => value === 0).length;
}

// [times, clients, open files, daemons down] by period of `seconds` (60:
// each sample; 3600: the most of each hour), a null row wherever more than
// two periods pass without a sample, so that no line bridges the gap.
export function chartSeries(data, seconds = data.every) {
  const rows = [];
  data.time.forEach((time, i) => {
    const start = time - (time % seconds);
    const row = [start, data.sessions[i], data.open_files[i], daemonsDown(data, i)];
    const last = rows[rows.length - 1];
    if (last && last[0] === start) {
      for (let column = 1; column < 4; column += 1) last[column] = larger(last[column], row[column]);
      return;
    }
    if (last && start - last[0] > 2 * seconds) rows.push([last[0] + seconds, null, null, null]);
    rows.push(row);
  });
  return [0, 1, 2, 3].map((column) => rows.map((row) => row[column]));
}

function larger(a, b) {
  if (a === null) return b;
  return b === null ? a : Math.max(a, b);
}

// The samples by period of `seconds` (3600: hours, 86400: days in the
// browser's zone), oldest first: [{start, clients, openFiles, downMinutes,
// calls, refusals}], clients and open files the most seen in the period.
export function periods(data, seconds) {
  const byStart = new Map();
  const offset = (time) => new Date(time * 1000).getTimezoneOffset() * 60;
  data.time.forEach((time, i) => {
    const local = time - offset(time);
    const start = local - (local % seconds) + offset(time);
    if (!byStart.has(start)) {
      byStart.set(start, { start, clients: null, openFiles: null, downMinutes: 0, calls: 0, refusals: 0 });
    }
    const period = byStart.get(start);
    period.clients = larger(period.clients, data.sessions[i]);
    period.openFiles = larger(period.openFiles, data.open_files[i]);
    if (daemonsDown(data, i) > 0) period.downMinutes += 1;
    period.calls += data.calls[i];
    period.refusals += data.refusals[i];
  });
  return [...byStart.values()];
}
