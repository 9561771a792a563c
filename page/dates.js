// Every date and time the page shows, in one format: the browser's own
// language and zone, "Jan 2, 2027, 5:45:51 PM". The moment as the appliance
// gave it (UTC) stays in the element's datetime and title.

import { element } from './dom.js';

const kDateTime = new Intl.DateTimeFormat(undefined, { dateStyle: 'medium', timeStyle: 'medium' });
const kTimeOfDay = new Intl.DateTimeFormat(undefined, { timeStyle: 'medium' });

// An ISO 8601 moment as the page writes it, or the text itself when it is none.
export function dateTime(iso) {
  const date = new Date(iso);
  return Number.isNaN(date.getTime()) ? String(iso) : kDateTime.format(date);
}

// The time of day of a Date, for "Updated 5:45:51 PM."
export function timeOfDay(date) {
  return kTimeOfDay.format(date);
}

// <time> of an ISO 8601 moment.
export function timeElement(iso) {
  return element('time', { datetime: iso, title: `${iso} (UTC)` }, dateTime(iso));
}
