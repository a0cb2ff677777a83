// Types of the Tovira workstation shell bridge and of the module tovira.js
// beside this file (TypeScript finds them when code imports "./tovira.js").

// ---- values the commands take and answer ---------------------------------------

/** What a command's arguments may be on the wire; every known command takes an object. */
export type InvokeArgs = object | Uint8Array | ArrayBuffer | number[];

/** The object that the shell defines in every page world. */
export interface ToviraIpc {
  invoke(command: string, args?: InvokeArgs): Promise<unknown>;
  /** Registers a page-world callback and answers its handler id. */
  transformCallback(callback: (message: unknown) => void, once?: boolean): number;
  unregisterCallback(id: number): void;
}

declare global {
  interface Window {
    /** Absent when the page is not running inside the shell. */
    readonly __TOVIRA_IPC__?: ToviraIpc;
  }
}

/** Bytes 0–255. */
export type Byte = number;
/** Integers 0–65535; null or absent lets the command choose. */
export type Port = number | null;

export interface HubInfo {
  is_running: boolean;
  port: number;
  local_ip: string;
  hub_url: string;
  tickets_count: number;
}

export interface Size {
  width: number;
  height: number;
}

export interface Position {
  x: number;
  y: number;
}

export interface Monitor {
  name: string | null;
  position: Position;
  size: Size;
  workArea: { position: Position; size: Size };
  scaleFactor: number;
}

export type Theme = "light" | "dark";

export interface WebviewInfo {
  label: string;
  windowLabel: string;
}

/** A page's native object (image, menu, menu item, tray icon): its resource id. */
export type Rid = number;

export type PredefinedItem =
  | "copy"
  | "cut"
  | "paste"
  | "select_all"
  | "undo"
  | "redo"
  | "minimize"
  | "maximize"
  | "close_window"
  | "quit"
  | "about"
  | "separator";

interface ItemBase {
  /** Reported back in "menu:activated". */
  id?: string;
  text: string;
  enabled?: boolean;
  /** Portable form, e.g. "CmdOrCtrl+Shift+P". */
  accelerator?: string;
}
/** A menu item to add: a description, or the rid of an item that is in no menu. */
export type MenuItemSpec =
  | ItemBase
  | (ItemBase & { checked: boolean })
  | (ItemBase & { icon: Rid })
  | (ItemBase & { items: MenuItemSpec[] })
  | { predefined: PredefinedItem; text?: string }
  | Rid;

export type MenuItemKind = "normal" | "check" | "icon" | "submenu" | "predefined";

export interface MenuItemInfo {
  rid: Rid;
  id: string | null;
  kind: MenuItemKind;
  text: string;
}

/** The payload of "menu:activated": the item's id (null when it has none) and rid. */
export interface ActivatedItem {
  id: string | null;
  rid: Rid;
}

/** The payload of "tray:click": the tray icon's id (given or made up) and rid. */
export interface TrayClick {
  id: string;
  rid: Rid;
}

export interface TrayOptions {
  id?: string;
  icon?: Rid;
  tooltip?: string;
  title?: string;
  menu?: Rid;
  showMenuOnLeftClick?: boolean;
}

export type BaseDirectory =
  | "appConfig"
  | "appData"
  | "appLocalData"
  | "appCache"
  | "appLog"
  | "cache"
  | "config"
  | "data"
  | "localData"
  | "home"
  | "desktop"
  | "document"
  | "download"
  | "picture"
  | "audio"
  | "video"
  | "public"
  | "template"
  | "runtime"
  | "temp"
  | "font"
  | "executable"
  | "resource";

/** One result row: column name to value (null, number, string). */
export type Row = Record<string, unknown>;

/** What an event listener receives. `id` is the listener id that listen answered. */
export interface EventMessage<T = unknown> {
  event: string;
  id: number;
  payload: T;
}

export type EventCallback<T = unknown> = (message: EventMessage<T>) => void;

/** Stops listening; calling it again does nothing more. */
export type UnlistenFn = () => Promise<void>;

/**
 * Event names are non-empty and made of ASCII letters, digits and - / : _ only;
 * the shell refuses any other name with InvalidEventNameError.
 */
export type EventName = string;

/**
 * The events the shell itself emits, with their payloads: the window events
 * to the listeners of each window (sizes and positions in physical pixels;
 * close-requested informs, the window closes regardless), the menu and tray
 * events to the listeners of the window whose page owns the item or icon.
 */
export interface ShellEvents {
  "window:resized": Size;
  "window:moved": Position;
  "window:focus": null;
  "window:blur": null;
  "window:close-requested": null;
  "window:theme-changed": Theme;
  "window:scale-changed": { scaleFactor: number; size: Size };
  "menu:activated": ActivatedItem;
  "tray:click": TrayClick;
}

export type ShellEvent = keyof ShellEvents;
export type ShellWindowEvent = Extract<ShellEvent, `window:${string}`>;

/** The prefixes of the shell's own event names: no other name may start with one. */
export type ShellEventPrefix = "window:" | "menu:" | "tray:";

/**
 * N when a page may use it as an event name: one of the shell's events, or a
 * name of the application's own outside the shell's prefixes ("kitchen:order").
 * A misspelt shell event ("window:resize") becomes the shell's names, so it
 * does not type-check and the error lists them.
 */
export type CheckedEventName<N extends string> = N extends ShellEvent
  ? N
  : N extends `${ShellEventPrefix}${string}`
  ? ShellEvent
  : N;

/** The payload of event N: the shell's for its own events, else T (by default unknown). */
export type EventPayload<N extends string, T = unknown> = N extends ShellEvent ? ShellEvents[N] : T;

/** The application events that register_listener hears, with their payloads. */
export interface AppEvents {
  /** The desktop's theme changed. */
  "theme-changed": Theme;
  /** The program is about to end (a signal, or the quit menu item). */
  "quit-requested": null;
}

export type AppEvent = keyof AppEvents;

// ---- error texts ----------------------------------------------------------------
// The module rejects with a ToviraError whose message is one of these texts;
// other causes (system errors, SQLite messages) fill the ${string} parts.

/** A command this page's window may use but which does not exist. */
export type CommandNotFoundError = `Command ${string} not found`;
/** A command this page's window may not use (group commands need the main window). */
export type CommandNotAllowedError = `Command ${string} not allowed by ACL`;
/** An argument missing or of the wrong type: key, command, reason. */
export type InvalidArgsError = `invalid args \`${string}\` for command \`${string}\`: ${string}`;
/** The call never reached a command, or its window went away first. */
export type BridgeError =
  | "the IPC call's arguments were not valid JSON"
  | `the IPC call's arguments nest deeper than ${number} levels`
  | "the IPC call was not answered"
  | "the IPC call was malformed"
  | `the IPC call failed: ${string}`;
export type InternalError = "internal error" | `internal error: ${string}`;
/** What any command may reject with. */
export type CommonError = CommandNotFoundError | CommandNotAllowedError | InvalidArgsError | BridgeError | InternalError;

export type InvalidPrinterAddressError = `Invalid printer address ${string}: ${string}`;
export type PrinterConnectError = `Could not connect to printer at ${string}: ${string}`;
/** "Failed to write bytes to printer: send timed out" when the printer stopped taking bytes. */
export type PrinterWriteError = `Failed to write bytes to printer: ${string}` | `Write timeout error: ${string}`;
export type PrinterError = InvalidPrinterAddressError | PrinterConnectError | PrinterWriteError;
/** check_printer_online answers false for a printer that does not answer; only a bad address rejects. */
export type InvalidIpError = `Invalid IP: ${string}`;

export type NotSupportedError = "not supported on this platform";
export type WindowNotFoundError = `window "${string}" not found`;
export type WebviewNotFoundError = `webview "${string}" not found`;
/** On its own, or as the reason of an InvalidArgsError for `directory`. */
export type UnknownDirectoryError = `${string}unknown directory "${string}"`;
/** A known directory this system has no place for. */
export type DirectoryNotSetError = `directory "${string}" is not set on this system` | "the home directory is not known";
export type InvalidEventNameError = `invalid event name "${string}": use letters, digits and - / : _ only`;
/** A payload is at most 1 MiB of JSON. */
export type EventPayloadTooLargeError = `event payload too large: ${number} bytes of JSON (at most 1048576)`;
export type ResourceError = `resource id ${number} not found` | `resource id ${number} is ${string}, not ${string}`;
export type ImageError =
  | ResourceError
  | `image too large: ${string}`
  | `invalid image${string}`
  | "unsupported image format: give PNG, JPEG or ICO bytes"
  | `cannot decode image: ${string}`
  | `cannot read image file ${string}`
  | `image file too large: ${string}`;
export type MenuItemsFullError = "a page holds at most 2000 menu items";
export type MenuError =
  | ResourceError
  | `menu item ${number} ${string}`
  | `invalid accelerator "${string}": ${string}`
  | WindowNotFoundError;
export type NoTrayError = "no system tray is available on this desktop";
export type TrayError =
  | ResourceError
  | NoTrayError
  | `a tray icon with id "${string}" already exists`
  | `tray icon "${string}" not found`
  | `cannot use ${string} for tray icons: ${string}`;

export type SqlError =
  | `invalid connection url: ${string}`
  | `database ${string} not loaded`
  | `database ${string} does not exist`
  | `error returned from database: (code: ${number}) ${string}`
  | `error communicating with database: ${string}`
  | `error with configuration: ${string}`
  | `encountered unexpected or invalid data: ${string}`
  | "pool timed out while waiting for an open connection"
  | "attempted to acquire a connection on a closed pool"
  | "Couldn't create app config dir"
  | "Problem creating fully qualified path to Database file!";

// ---- the command table ----------------------------------------------------------

type NoArgs = Record<string, never>;
/** Every window command takes an optional label; without it, the calling window. */
interface WindowArgs {
  label?: string;
}

/** One command: its arguments, its answer and the texts it may reject with besides CommonError. */
interface Command<A, R, E extends string = never> {
  args: A;
  result: R;
  error: E;
}

type WindowQuery<R> = Command<WindowArgs, R, WindowNotFoundError>;

/** Every command a page can call, by full name. */
export interface Commands {
  // The program's commands: every window on the application origin.
  print_raw_lan: Command<{ printerIp: string; port?: Port; data: Byte[] }, null, PrinterError>;
  check_printer_online: Command<{ printerIp: string; port?: Port }, boolean, InvalidIpError>;
  kick_cash_drawer_lan: Command<{ printerIp: string; port?: Port; pin?: number | null }, null, PrinterError>;
  open_external_url: Command<{ url: string }, null, string>;
  open_secondary_window: Command<{ label: string; title: string; url: string }, null, string>;
  start_embedded_hub: Command<{ port?: Port }, HubInfo, string>;
  stop_embedded_hub: Command<NoArgs, HubInfo>;
  get_embedded_hub_status: Command<NoArgs, HubInfo>;
  check_desktop_auth_session: Command<NoArgs, string | null>;
  clear_desktop_auth_session: Command<NoArgs, null, string>;

  // Group commands: the main window only. The sql group has no execute for pages.
  "plugin:sql|load": Command<{ db: string; options?: { autoCreate?: boolean } | null }, string, SqlError>;
  "plugin:sql|select": Command<{ db: string; query: string; values: unknown[] }, Row[], SqlError>;
  "plugin:sql|close": Command<{ db?: string | null }, true, SqlError>;

  "plugin:app|name": Command<NoArgs, string>;
  "plugin:app|version": Command<NoArgs, string>;
  "plugin:app|identifier": Command<NoArgs, string>;
  "plugin:app|shell_version": Command<NoArgs, string>;
  "plugin:app|bundle_type": Command<NoArgs, "deb" | null>;
  "plugin:app|supports_multiple_windows": Command<NoArgs, true>;
  "plugin:app|register_listener": Command<{ event: AppEvent | (string & {}); handler: number }, number, string>;
  "plugin:app|remove_listener": Command<{ event: string; id: number }, null, string>;

  "plugin:path|resolve_directory": Command<{ directory: BaseDirectory; path?: string }, string, UnknownDirectoryError | DirectoryNotSetError>;
  "plugin:path|resolve": Command<{ paths: string[] }, string>;
  "plugin:path|normalize": Command<{ path: string }, string>;
  "plugin:path|join": Command<{ paths: string[] }, string>;
  "plugin:path|dirname": Command<{ path: string }, string>;
  "plugin:path|basename": Command<{ path: string; ext?: string }, string>;
  "plugin:path|extname": Command<{ path: string }, string>;
  "plugin:path|is_absolute": Command<{ path: string }, boolean>;

  "plugin:window|title": WindowQuery<string>;
  "plugin:window|inner_size": WindowQuery<Size>;
  "plugin:window|outer_size": WindowQuery<Size>;
  "plugin:window|inner_position": WindowQuery<Position>;
  "plugin:window|outer_position": WindowQuery<Position>;
  "plugin:window|scale_factor": WindowQuery<number>;
  "plugin:window|is_maximized": WindowQuery<boolean>;
  "plugin:window|is_minimized": WindowQuery<boolean>;
  "plugin:window|is_fullscreen": WindowQuery<boolean>;
  "plugin:window|is_focused": WindowQuery<boolean>;
  "plugin:window|is_decorated": WindowQuery<boolean>;
  "plugin:window|is_resizable": WindowQuery<boolean>;
  "plugin:window|is_maximizable": WindowQuery<boolean>;
  "plugin:window|is_minimizable": WindowQuery<boolean>;
  "plugin:window|is_closable": WindowQuery<boolean>;
  "plugin:window|is_visible": WindowQuery<boolean>;
  "plugin:window|is_enabled": WindowQuery<boolean>;
  "plugin:window|is_always_on_top": WindowQuery<boolean>;
  "plugin:window|theme": WindowQuery<Theme | null>;
  "plugin:window|current_monitor": WindowQuery<Monitor | null>;
  "plugin:window|primary_monitor": WindowQuery<Monitor | null>;
  "plugin:window|monitor_from_point": Command<WindowArgs & Position, Monitor | null, WindowNotFoundError>;
  "plugin:window|available_monitors": WindowQuery<Monitor[]>;
  "plugin:window|cursor_position": WindowQuery<Position>;
  "plugin:window|get_all_windows": WindowQuery<string[]>;
  "plugin:window|internal_toggle_maximize": WindowQuery<null>;
  /** Always rejects. */
  "plugin:window|activity_name": Command<WindowArgs, never, NotSupportedError>;
  /** Always rejects. */
  "plugin:window|scene_identifier": Command<WindowArgs, never, NotSupportedError>;

  "plugin:webview|get_all_webviews": Command<NoArgs, WebviewInfo[]>;
  "plugin:webview|webview_position": Command<{ label?: string }, Position, WebviewNotFoundError>;
  "plugin:webview|webview_size": Command<{ label?: string }, Size, WebviewNotFoundError>;
  "plugin:webview|internal_toggle_devtools": Command<NoArgs, null>;

  "plugin:event|listen": Command<{ event: EventName; target?: string; handler: number }, number, InvalidEventNameError>;
  "plugin:event|unlisten": Command<{ event: EventName; eventId: number }, null, InvalidEventNameError>;
  "plugin:event|emit": Command<{ event: EventName; payload?: unknown }, null, InvalidEventNameError | EventPayloadTooLargeError>;
  "plugin:event|emit_to": Command<
    { target: string; event: EventName; payload?: unknown },
    null,
    WindowNotFoundError | InvalidEventNameError | EventPayloadTooLargeError
  >;

  "plugin:image|new": Command<{ rgba: Byte[]; width: number; height: number }, Rid, ImageError>;
  "plugin:image|from_bytes": Command<{ bytes: Byte[] }, Rid, ImageError>;
  "plugin:image|from_path": Command<{ path: string }, Rid, ImageError>;
  "plugin:image|rgba": Command<{ rid: Rid }, Byte[], ResourceError>;
  "plugin:image|size": Command<{ rid: Rid }, Size, ResourceError>;

  "plugin:menu|new": Command<{ items?: MenuItemSpec | MenuItemSpec[] }, Rid, MenuError>;
  "plugin:menu|create_default": Command<NoArgs, Rid, MenuItemsFullError>;
  "plugin:menu|append": Command<{ rid: Rid; items: MenuItemSpec | MenuItemSpec[] }, null, MenuError>;
  "plugin:menu|prepend": Command<{ rid: Rid; items: MenuItemSpec | MenuItemSpec[] }, null, MenuError>;
  "plugin:menu|insert": Command<{ rid: Rid; items: MenuItemSpec | MenuItemSpec[]; position?: number }, null, MenuError>;
  "plugin:menu|remove": Command<{ rid: Rid; item: Rid }, null, MenuError>;
  "plugin:menu|remove_at": Command<{ rid: Rid; position: number }, Rid | null, MenuError>;
  "plugin:menu|items": Command<{ rid: Rid }, MenuItemInfo[], MenuError>;
  "plugin:menu|get": Command<{ rid: Rid; id: string }, Rid | null, MenuError>;
  "plugin:menu|text": Command<{ rid: Rid }, string, MenuError>;
  "plugin:menu|set_text": Command<{ rid: Rid; text: string }, null, MenuError>;
  "plugin:menu|is_enabled": Command<{ rid: Rid }, boolean, MenuError>;
  "plugin:menu|set_enabled": Command<{ rid: Rid; enabled: boolean }, null, MenuError>;
  "plugin:menu|is_checked": Command<{ rid: Rid }, boolean, MenuError>;
  "plugin:menu|set_checked": Command<{ rid: Rid; checked: boolean }, null, MenuError>;
  "plugin:menu|set_accelerator": Command<{ rid: Rid; accelerator: string | null }, null, MenuError>;
  "plugin:menu|set_icon": Command<{ rid: Rid; icon: Rid | null }, null, MenuError>;
  "plugin:menu|set_as_app_menu": Command<{ rid: Rid | null }, Rid | null, MenuError>;
  "plugin:menu|set_as_window_menu": Command<{ rid: Rid | null; window?: string }, Rid | null, MenuError>;
  "plugin:menu|popup": Command<{ rid: Rid; window?: string; at?: Position }, null, MenuError>;
  /** Always rejects with NotSupportedError. */
  "plugin:menu|set_as_help_menu_for_nsapp": Command<{ rid: Rid }, never, NotSupportedError>;
  /** Always rejects with NotSupportedError. */
  "plugin:menu|set_as_windows_menu_for_nsapp": Command<{ rid: Rid }, never, NotSupportedError>;

  "plugin:tray|new": Command<TrayOptions, Rid, TrayError>;
  "plugin:tray|get_by_id": Command<{ id: string }, Rid | null>;
  "plugin:tray|remove_by_id": Command<{ id: string }, null, TrayError>;
  "plugin:tray|set_icon": Command<{ rid: Rid; icon: Rid | null }, null, TrayError>;
  "plugin:tray|set_icon_as_template": Command<{ rid: Rid; asTemplate: boolean }, null, TrayError>;
  "plugin:tray|set_icon_with_as_template": Command<{ rid: Rid; icon: Rid | null; asTemplate: boolean }, null, TrayError>;
  "plugin:tray|set_menu": Command<{ rid: Rid; menu: Rid | null }, null, TrayError>;
  "plugin:tray|set_show_menu_on_left_click": Command<{ rid: Rid; onLeft: boolean }, null, TrayError>;
  "plugin:tray|set_temp_dir_path": Command<{ rid: Rid; path: string }, null, TrayError>;
  "plugin:tray|set_title": Command<{ rid: Rid; title: string | null }, null, TrayError>;
  "plugin:tray|set_tooltip": Command<{ rid: Rid; tooltip: string | null }, null, TrayError>;
  "plugin:tray|set_visible": Command<{ rid: Rid; visible: boolean }, null, TrayError>;

  "plugin:resources|close": Command<{ rid: Rid }, null, ResourceError>;
}

export type CommandName = keyof Commands;
export type CommandArgs<K extends CommandName> = Commands[K]["args"];
export type CommandResult<K extends CommandName> = Commands[K]["result"];
/** The texts command K may reject with (the message of its ToviraError). */
export type CommandError<K extends CommandName = CommandName> = CommonError | Commands[K]["error"];

/** The arguments may be left out when every one of them is optional. */
export type InvokeArgsFor<K extends CommandName> = {} extends CommandArgs<K>
  ? [args?: CommandArgs<K>]
  : [args: CommandArgs<K>];

// ---- the module -----------------------------------------------------------------

/**
 * The kind of a rejection, from its text:
 * - not_allowed: `Command X not allowed by ACL`; not_found: `Command X not found`;
 *   invalid_args: ``invalid args `key` for command `X`: …``
 * - printer_unreachable: `Could not connect to printer at …` (refused or timed out);
 *   printer_timeout: the printer stopped taking bytes (`… send timed out`,
 *   `Write timeout error: …`); printer_write: the connection failed while
 *   sending; printer_address: `Invalid printer address …`, `Invalid IP: …`
 * - database_not_loaded: `database X not loaded`;
 *   database_error: `error returned from database: …` (SQLite's code and message)
 * - window_not_found: `window "label" not found`; resource_not_found: `resource id N not found`
 * - bridge: the call never reached a command (BridgeError), or there is no shell (BridgeUnavailableError)
 * - other: anything else
 */
export type ToviraErrorCode =
  | "not_allowed"
  | "not_found"
  | "invalid_args"
  | "printer_unreachable"
  | "printer_timeout"
  | "printer_write"
  | "printer_address"
  | "database_not_loaded"
  | "database_error"
  | "window_not_found"
  | "resource_not_found"
  | "bridge"
  | "other";

/**
 * What every call of this module rejects with. `message` is the shell's text
 * exactly (E: the texts it can be, e.g. CommandError<K>).
 */
export class ToviraError<E extends string = string> extends Error {
  constructor(message: E, command: string);
  readonly message: E;
  /** The full name of the command that failed, e.g. "plugin:sql|load". */
  readonly command: string;
  readonly code: ToviraErrorCode;
}

export type BridgeUnavailableText =
  | "Not running inside the Tovira workstation shell: window.__TOVIRA_IPC__ is missing"
  | "The Tovira workstation shell bridge has no event support (window.__TOVIRA_IPC__.transformCallback is missing)";

/** The rejection of every call made outside the shell (an ordinary browser tab). */
export class BridgeUnavailableError extends ToviraError<BridgeUnavailableText> {
  constructor(message?: BridgeUnavailableText, command?: string);
  name: "BridgeUnavailableError";
  readonly code: "bridge";
}

/** What a call of command K rejects with. */
export type CommandRejection<K extends CommandName = CommandName> =
  | ToviraError<CommandError<K>>
  | BridgeUnavailableError;

/** True when the page runs inside the shell. */
export function hasBridge(): boolean;

/**
 * Calls a command by its full name. Rejects with CommandRejection<K>: a
 * ToviraError with the command's error text or, outside the shell, a
 * BridgeUnavailableError.
 */
export function invoke<K extends CommandName>(command: K, ...args: InvokeArgsFor<K>): Promise<CommandResult<K>>;

/** Bytes to send: an array of 0–255, or any typed array or buffer (sent as its bytes). */
export type PrintData = Byte[] | ArrayBuffer | ArrayBufferView;

export interface PrinterTarget {
  printerIp: string;
  port?: Port;
}

/** Rejects with PrinterError. */
export function printRawLan(options: PrinterTarget & { data: PrintData }): Promise<void>;
/** Answers false when nothing accepts a connection; rejects with InvalidIpError. */
export function checkPrinterOnline(options: PrinterTarget): Promise<boolean>;
/** pin 5 selects the drawer on pin 5; anything else pin 2. Rejects with PrinterError. */
export function kickCashDrawerLan(options: PrinterTarget & { pin?: number | null }): Promise<void>;
export function openExternalUrl(url: string): Promise<void>;
/** Shows and focuses the window when one with this label is open already. */
export function openSecondaryWindow(options: { label: string; title: string; url: string }): Promise<void>;
export function startEmbeddedHub(options?: { port?: Port }): Promise<HubInfo>;
export function stopEmbeddedHub(): Promise<HubInfo>;
export function getEmbeddedHubStatus(): Promise<HubInfo>;
/** The shared session's JSON text, or null when nobody is signed in. */
export function checkDesktopAuthSession(): Promise<string | null>;
export function clearDesktopAuthSession(): Promise<void>;

export interface LoadOptions {
  autoCreate?: boolean;
}

/** A database the shell has loaded, e.g. "sqlite:orders.db". Read-only for pages. */
export class Database {
  /** Wraps a database string that is loaded already. */
  constructor(path: string);
  /** The database string the shell answered. */
  readonly path: string;
  static load(db: string, options?: LoadOptions | null): Promise<Database>;
  /** `values` bind to the query's parameters in order. */
  select<T = Row>(query: string, values?: unknown[]): Promise<T[]>;
  close(): Promise<true>;
}

export interface ListenOptions {
  /**
   * The window label whose emitTo events this listener also receives; by
   * default its own window's. emit reaches every listener either way.
   */
  target?: string;
}

/**
 * The handler of a shell event gets its payload type from ShellEvents; for
 * the application's own events, annotate the handler's message
 * (`(message: EventMessage<Order>) => …`) or leave the payload unknown.
 */
export function listen<N extends string, T = unknown>(
  event: CheckedEventName<N>,
  handler: EventCallback<EventPayload<N, T>>,
  options?: ListenOptions,
): Promise<UnlistenFn>;
export function once<N extends string, T = unknown>(
  event: CheckedEventName<N>,
  handler: EventCallback<EventPayload<N, T>>,
  options?: ListenOptions,
): Promise<UnlistenFn>;
export function emit<N extends string>(event: CheckedEventName<N>, payload?: EventPayload<N>): Promise<void>;
/** Rejects with WindowNotFoundError when no window is labelled `target`. */
export function emitTo<N extends string>(
  target: string,
  event: CheckedEventName<N>,
  payload?: EventPayload<N>,
): Promise<void>;

export interface AppQueries {
  name(): Promise<string>;
  version(): Promise<string>;
  identifier(): Promise<string>;
  shellVersion(): Promise<string>;
  bundleType(): Promise<"deb" | null>;
  supportsMultipleWindows(): Promise<true>;
  /** Also hears `event` emitted by pages; an AppEvents name gets its payload type. */
  registerListener<N extends string, T = unknown>(
    event: N,
    handler: EventCallback<N extends AppEvent ? AppEvents[N] : T>,
  ): Promise<UnlistenFn>;
  onThemeChanged(handler: EventCallback<AppEvents["theme-changed"]>): Promise<UnlistenFn>;
  onQuitRequested(handler: EventCallback<AppEvents["quit-requested"]>): Promise<UnlistenFn>;
}
export const app: AppQueries;

export interface PathQueries {
  /** Rejects with UnknownDirectoryError for a name outside BaseDirectory. */
  resolveDirectory(directory: BaseDirectory, path?: string): Promise<string>;
  resolve(...paths: string[]): Promise<string>;
  normalize(path: string): Promise<string>;
  join(...paths: string[]): Promise<string>;
  dirname(path: string): Promise<string>;
  basename(path: string, ext?: string): Promise<string>;
  extname(path: string): Promise<string>;
  isAbsolute(path: string): Promise<boolean>;
}
export const path: PathQueries;

/** Queries about one window; each rejects with WindowNotFoundError for an unknown label. */
export interface WindowQueries {
  /** undefined: the calling window. */
  readonly label: string | undefined;
  title(): Promise<string>;
  innerSize(): Promise<Size>;
  outerSize(): Promise<Size>;
  innerPosition(): Promise<Position>;
  outerPosition(): Promise<Position>;
  scaleFactor(): Promise<number>;
  isMaximized(): Promise<boolean>;
  isMinimized(): Promise<boolean>;
  isFullscreen(): Promise<boolean>;
  isFocused(): Promise<boolean>;
  isDecorated(): Promise<boolean>;
  isResizable(): Promise<boolean>;
  isMaximizable(): Promise<boolean>;
  isMinimizable(): Promise<boolean>;
  isClosable(): Promise<boolean>;
  isVisible(): Promise<boolean>;
  isEnabled(): Promise<boolean>;
  isAlwaysOnTop(): Promise<boolean>;
  theme(): Promise<Theme | null>;
  currentMonitor(): Promise<Monitor | null>;
  primaryMonitor(): Promise<Monitor | null>;
  monitorFromPoint(x: number, y: number): Promise<Monitor | null>;
  availableMonitors(): Promise<Monitor[]>;
  cursorPosition(): Promise<Position>;
  /** Every window's label, in creation order. */
  getAllWindows(): Promise<string[]>;
  internalToggleMaximize(): Promise<void>;
  /** Always rejects with NotSupportedError. */
  activityName(): Promise<never>;
  /** Always rejects with NotSupportedError. */
  sceneIdentifier(): Promise<never>;
}

/** The queries for the window labelled `label`, or for the calling window. */
export function currentWindow(label?: string): WindowQueries;
/** The queries for the calling window. */
export const windowQueries: WindowQueries;

export interface WebviewQueries {
  getAllWebviews(): Promise<WebviewInfo[]>;
  webviewPosition(label?: string): Promise<Position>;
  webviewSize(label?: string): Promise<Size>;
  internalToggleDevtools(): Promise<void>;
}
export const webview: WebviewQueries;

export interface ResourceQueries {
  close(rid: Rid): Promise<void>;
}
export const resources: ResourceQueries;

export interface ImageQueries {
  /** From 8-bit RGBA pixels, rows top to bottom (width × height × 4 bytes). */
  create(rgba: PrintData, width: number, height: number): Promise<Rid>;
  /** From the bytes of a PNG, JPEG or ICO file. */
  fromBytes(bytes: PrintData): Promise<Rid>;
  fromPath(path: string): Promise<Rid>;
  rgba(rid: Rid): Promise<Byte[]>;
  size(rid: Rid): Promise<Size>;
}
export const image: ImageQueries;

export interface MenuQueries {
  create(items?: MenuItemSpec | MenuItemSpec[]): Promise<Rid>;
  createDefault(): Promise<Rid>;
  append(rid: Rid, items: MenuItemSpec | MenuItemSpec[]): Promise<void>;
  prepend(rid: Rid, items: MenuItemSpec | MenuItemSpec[]): Promise<void>;
  insert(rid: Rid, items: MenuItemSpec | MenuItemSpec[], position?: number): Promise<void>;
  remove(rid: Rid, item: Rid): Promise<void>;
  removeAt(rid: Rid, position: number): Promise<Rid | null>;
  items(rid: Rid): Promise<MenuItemInfo[]>;
  get(rid: Rid, id: string): Promise<Rid | null>;
  text(rid: Rid): Promise<string>;
  setText(rid: Rid, text: string): Promise<void>;
  isEnabled(rid: Rid): Promise<boolean>;
  setEnabled(rid: Rid, enabled: boolean): Promise<void>;
  isChecked(rid: Rid): Promise<boolean>;
  setChecked(rid: Rid, checked: boolean): Promise<void>;
  setAccelerator(rid: Rid, accelerator: string | null): Promise<void>;
  setIcon(rid: Rid, icon: Rid | null): Promise<void>;
  /** Answers the rid of the menu shown before, if it was this page's. */
  setAsAppMenu(rid: Rid | null): Promise<Rid | null>;
  setAsWindowMenu(rid: Rid | null, window?: string): Promise<Rid | null>;
  popup(rid: Rid, options?: { window?: string; at?: Position }): Promise<void>;
  /** Always rejects with NotSupportedError. */
  setAsHelpMenuForNsapp(rid: Rid): Promise<never>;
  /** Always rejects with NotSupportedError. */
  setAsWindowsMenuForNsapp(rid: Rid): Promise<never>;
  onActivated(handler: EventCallback<ActivatedItem>): Promise<UnlistenFn>;
}
export const menu: MenuQueries;

export interface TrayQueries {
  /** Rejects with NoTrayError where the desktop shows no tray icons. */
  create(options?: TrayOptions): Promise<Rid>;
  getById(id: string): Promise<Rid | null>;
  removeById(id: string): Promise<void>;
  setIcon(rid: Rid, icon: Rid | null): Promise<void>;
  setIconAsTemplate(rid: Rid, asTemplate: boolean): Promise<void>;
  setIconWithAsTemplate(rid: Rid, icon: Rid | null, asTemplate: boolean): Promise<void>;
  setMenu(rid: Rid, menu: Rid | null): Promise<void>;
  setShowMenuOnLeftClick(rid: Rid, onLeft: boolean): Promise<void>;
  setTempDirPath(rid: Rid, path: string): Promise<void>;
  setTitle(rid: Rid, title: string | null): Promise<void>;
  setTooltip(rid: Rid, tooltip: string | null): Promise<void>;
  setVisible(rid: Rid, visible: boolean): Promise<void>;
  onClick(handler: EventCallback<TrayClick>): Promise<UnlistenFn>;
}
export const tray: TrayQueries;
