// The clients connected now, for a confirmation: never fails, an
// unreadable status is "unknown" with the reason.

import * as api from './api.js';

export async function clientsOrUnknown() {
  try {
    return (await api.status()).clients;
  } catch (error) {
    if (error instanceof api.SessionExpired) throw error;
    return { known: false, reason: error.reason || error.message };
  }
}
