// What the settings page shows, top to bottom: one row per key of the
// version-3 settings document, with the words an administrator reads.
// The page checks nothing here beyond what these rows say about a field's
// kind; what a change does is asked of the server (the preview).

// The SMB versions a client and the appliance may speak, lowest first.
export const kProtocolLevels = [
  { level: 0, name: 'SMB1' },
  { level: 1, name: 'SMB2' },
  { level: 2, name: 'SMB2 & Large MTU' },
  { level: 3, name: 'SMB3' },
];

export const kEncryptionChoices = [
  { value: 0, name: 'Off' },
  { value: 1, name: 'On request of the client' },
  { value: 2, name: 'Required' },
];

// kind: 'switch' (on/off), 'text', 'protocol' (one of kProtocolLevels),
// 'encryption' (one of kEncryptionChoices), 'fact' (shown, never sent).
// sendWith: keys the API takes only together with this one, so a set that
// carries it carries their values on the page too (a set of the lowest
// version alone is refused; links that leave the share are only changed
// along with Follow symbolic links, and dropped when it comes alone).
export const kGroups = [
  {
    title: 'Service',
    fields: [
      { key: 'enable_samba', kind: 'switch', label: 'SMB file service',
        help: 'Lets Windows, macOS and Linux computers open the shared folders over SMB. Off stops the service for every client.' },
    ],
  },
  {
    title: 'Network identity',
    fields: [
      { key: 'workgroup', kind: 'text', label: 'Workgroup',
        help: 'The Windows workgroup or domain the appliance appears in when clients browse the network.' },
      { key: 'wins', kind: 'text', label: 'WINS server',
        help: 'Address of the WINS server that resolves computer names on older Windows networks. Leave empty for none.' },
      { key: 'enable_local_master_browser', kind: 'switch', label: 'Local master browser',
        help: 'Lets the appliance keep the list of computers that clients see when they browse the local network.' },
    ],
  },
  {
    title: 'Protocols',
    fields: [
      { key: 'smb_min_protocol', kind: 'protocol', sendWith: ['smb_max_protocol'],
        label: 'Lowest SMB version',
        help: 'Clients that cannot speak at least this version cannot connect. Old devices may need SMB1.' },
      { key: 'smb_max_protocol', kind: 'protocol', label: 'Highest SMB version',
        help: 'The newest version offered to clients. SMB3 is the fastest and the only one that can encrypt.' },
      { key: 'smb_encrypt_transport', kind: 'encryption', label: 'Transport encryption',
        help: 'Encrypts the data on the network. Required shuts out clients that cannot encrypt.',
        onlyWithMaxLevel: 3,
        unavailable: 'Available only while the highest SMB version is SMB3.' },
    ],
  },
  {
    title: 'Client caching and open files',
    fields: [
      { key: 'enable_op_lock', kind: 'switch', label: 'Opportunistic locking',
        help: 'Lets clients cache files they have open, which makes work faster. Turn off for databases that several computers share.' },
      { key: 'enable_smb2_leases', kind: 'switch', label: 'SMB2 leases',
        help: 'A newer form of client caching that lets clients keep cached data when they open the same file again.' },
      { key: 'enable_durable_handles', kind: 'switch', label: 'Durable handles',
        help: 'Clients keep their open files through a short network drop instead of losing unsaved work.' },
      { key: 'enable_reset_on_zero_vc', kind: 'switch', label: 'Reset on zero VC',
        help: 'When a client connects afresh after a crash, its earlier connections are closed so that its files are not left locked.' },
      { key: 'offline_files_support', kind: 'fact', label: 'Offline files',
        help: 'Windows offline files (client-side caching of shares) are not offered by this appliance.' },
    ],
  },
  {
    title: 'Files and folders',
    fields: [
      { key: 'enable_vetofile', kind: 'switch', label: 'Hide and block files',
        help: 'Files and folders whose names match the patterns below can neither be seen nor opened by clients.' },
      { key: 'vetofile', kind: 'text', label: 'Patterns of blocked names',
        help: 'Names between slashes; * and ? are wildcards. Example: /*.tmp/Thumbs.db/. Saved only while Hide and block files is on.' },
      { key: 'enable_symlink', kind: 'switch', sendWith: ['enable_widelink'],
        label: 'Follow symbolic links',
        help: 'Clients can open files and folders through symbolic links inside a share.' },
      { key: 'enable_widelink', kind: 'switch', sendWith: ['enable_symlink'],
        label: 'Links that leave the share',
        help: 'Symbolic links may lead outside the shared folder. Only with Follow symbolic links on; a client may then reach other folders of the appliance.' },
      { key: 'enable_msdfs', kind: 'switch', label: 'DFS root',
        help: 'Shares can hold Microsoft DFS links that send clients on to folders of other servers.' },
      { key: 'enable_dirsort', kind: 'switch', label: 'Sorted folder listings',
        help: 'Clients receive folder contents in alphabetical order.' },
      { key: 'enable_mask', kind: 'switch', label: 'Fixed permissions for new items',
        help: 'New files get the permissions 0744 and new folders 0755, whatever the client asks for.' },
      { key: 'disable_shadow_copy', kind: 'switch', label: 'Hide previous versions',
        help: 'Clients no longer see snapshots of the shares as Previous Versions.' },
      { key: 'disable_strict_allocate', kind: 'switch', label: 'No space reserved in advance',
        help: 'The disk space of a file is not reserved when a client sets its size: writes are faster, but a full disk shows only when the data is written.' },
      { key: 'enable_zevo_catia', kind: 'switch', label: 'Translate characters in names',
        help: 'Characters that Windows does not allow in names (such as : * ?) are translated, so files created on macOS stay reachable from Windows.' },
      { key: 'zevo_wildcard_search', kind: 'switch', label: 'Fast wildcard search',
        help: 'The appliance answers name searches with wildcards itself, which speeds up searches in large folders.' },
    ],
  },
  {
    title: 'Troubleshooting',
    fields: [
      { key: 'enable_enhance_log', kind: 'switch', label: 'Detailed logging',
        help: 'The file service writes far more detail to its log, for finding a fault. It slows the service; turn it off again afterwards.' },
    ],
  },
];
