// The connected clients in words, for the status panel and the
// confirmation of a change that disconnects them.

function plural(count, one, many) {
  return `${count} ${count === 1 ? one : many}`;
}

// "alice on 192.0.2.10 with 2 open files"
export function describeSession(session) {
  const machine = session.machine && session.machine !== session.address
    ? ` (${session.machine})` : '';
  const files = session.open_files > 0
    ? `with ${plural(session.open_files, 'open file', 'open files')}` : 'with no open file';
  return `${session.user || 'an unknown user'} on ${session.address || 'an unknown address'}${machine} ${files}`;
}

// "N clients connected, M files open." or why that is unknown.
export function clientsSummary(clients) {
  if (!clients || !clients.known) {
    return `Connected clients: unknown (${(clients && clients.reason) || 'the appliance did not say'}).`;
  }
  return `${plural(clients.session_count, 'client', 'clients')} connected, ${plural(clients.open_file_count, 'file', 'files')} open.`;
}

// What a restart or stop of the file service does to the clients now.
export function disconnectedText(clients) {
  if (!clients || !clients.known) {
    const why = (clients && clients.reason) || 'the appliance did not say';
    return `Connected clients will be disconnected: the file service restarts. Who is connected now is unknown (${why}).`;
  }
  if (clients.session_count === 0) {
    return 'The file service restarts. Nobody is connected now, so nobody is disconnected.';
  }
  const named = clients.sessions.map(describeSession).join(', ');
  return `${plural(clients.session_count, 'client', 'clients')} connected now will be disconnected: ${named}. Open files on the shares may lose unsaved work.`;
}

// Whether a restart of the file service disconnects someone: unless the
// appliance says that nobody is connected, someone may be.
export function someoneDisconnected(clients) {
  return !clients || !clients.known || clients.session_count > 0;
}
