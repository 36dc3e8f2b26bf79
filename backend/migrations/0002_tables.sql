-- The tables. Rows that belong to a sales team carry its id; rows of one
-- person carry the user's id. Row rules are in the next migration.

-- Reference data: areas form a tree (prefectures, then towns), categories
-- are grouped in sections.
create table public.areas (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  region text not null,
  center_lat double precision not null,
  center_lng double precision not null,
  parent_id uuid references public.areas on delete cascade
);
create index on public.areas (parent_id);

create table public.categories (
  id uuid primary key default gen_random_uuid(),
  name text not null unique,
  section text not null
);

-- Sales teams and their members.
create table public.teams (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  daily_call_goal integer not null default 40 check (daily_call_goal between 1 and 500),
  created_at timestamptz not null default now()
);

create table public.team_members (
  id uuid primary key default gen_random_uuid(),
  team_id uuid not null references public.teams on delete cascade,
  user_id uuid not null references auth.users on delete cascade,
  display_name text not null,
  role text not null default 'member' check (role in ('owner', 'member')),
  created_at timestamptz not null default now(),
  unique (team_id, user_id)
);
create index on public.team_members (user_id, created_at desc);

create table private.team_invites (
  code text primary key,
  team_id uuid not null references public.teams on delete cascade,
  created_by uuid not null,
  expires_at timestamptz not null,
  used_by uuid,
  used_at timestamptz
);

-- The categories a team works; none: every category.
create table private.team_interests (
  team_id uuid not null references public.teams on delete cascade,
  category_id uuid not null references public.categories on delete cascade,
  primary key (team_id, category_id)
);

-- The shared catalogue.
create table public.businesses (
  id uuid primary key default gen_random_uuid(),
  name text not null check (char_length(name) between 1 and 300),
  category_id uuid not null references public.categories,
  area_id uuid not null references public.areas,
  lat double precision not null check (lat between -90 and 90),
  lng double precision not null check (lng between -180 and 180),
  -- A grid of an eighth of a degree, for grouping the whole map quickly.
  grid integer generated always as (floor(lng * 8)::integer * 4096 + floor(lat * 8)::integer) stored,
  address text,
  phone text,
  email text,
  website text,
  website_status text check (website_status in ('ok', 'dead', 'platform_only', 'none')),
  social jsonb check (social is null or jsonb_typeof(social) = 'object'),
  is_chain boolean not null default false,
  google_place_id text,
  afm text check (afm ~ '^[0-9]{9}$'),
  discovered boolean not null default false,
  first_seen_at timestamptz,
  do_not_call boolean not null default false,
  merged_into uuid references public.businesses on delete set null,
  created_at timestamptz not null default now()
);
create index on public.businesses (lat);
create index on public.businesses (lng);
create index businesses_folded_name on public.businesses (private.fold(name) text_pattern_ops);
create index businesses_phone on public.businesses (phone text_pattern_ops);
create index on public.businesses (area_id);
create index on public.businesses (category_id);

-- A team's working state of a business: the thirteen status fields.
create table public.business_status (
  business_id uuid not null references public.businesses on delete cascade,
  team_id uuid not null references public.teams on delete cascade,
  status text not null default 'open' check (status in ('open', 'client', 'rejected')),
  notes text check (char_length(notes) <= 2000),
  callback_date date,
  corrected_phone text check (char_length(corrected_phone) <= 40),
  last_called_by uuid,
  last_called_at timestamptz,
  contact_name text check (char_length(contact_name) <= 200),
  contact_phone text check (char_length(contact_phone) <= 40),
  contact_role text check (char_length(contact_role) <= 200),
  appointment_at timestamptz,
  appointment_note text check (char_length(appointment_note) <= 500),
  deal_stage text check (deal_stage in ('lead', 'offer', 'negotiation', 'won', 'lost')),
  deal_value numeric(14, 2) check (deal_value >= 0),
  -- The team reported the business closed or a duplicate: it leaves the team's map.
  hidden_by_report boolean not null default false,
  updated_by uuid,
  updated_at timestamptz not null default now(),
  primary key (business_id, team_id)
);
create index on public.business_status (team_id, status);
create index on public.business_status (team_id, callback_date) where callback_date is not null;
create index on public.business_status (team_id, appointment_at) where appointment_at is not null;

-- Every change of a status, for the history and the statistics.
create table private.status_changes (
  id bigint generated always as identity primary key,
  business_id uuid not null references public.businesses on delete cascade,
  team_id uuid not null references public.teams on delete cascade,
  user_id uuid,
  old_status text,
  new_status text not null,
  at timestamptz not null default now()
);
create index on private.status_changes (team_id, at);
create index on private.status_changes (business_id, team_id);

create table public.call_log (
  id uuid primary key default gen_random_uuid(),
  business_id uuid not null references public.businesses on delete cascade,
  team_id uuid not null references public.teams on delete cascade,
  user_id uuid not null default auth.uid(),
  outcome text not null default 'dialed'
    check (outcome in ('dialed', 'no_answer', 'callback', 'interested', 'appointment', 'not_interested')),
  note text check (char_length(note) <= 2000),
  created_at timestamptz not null default now()
);
create index on public.call_log (team_id, created_at);
create index on public.call_log (business_id, team_id);

create table public.business_favorites (
  user_id uuid not null default auth.uid() references auth.users on delete cascade,
  business_id uuid not null references public.businesses on delete cascade,
  created_at timestamptz not null default now(),
  primary key (user_id, business_id)
);

create table public.team_tags (
  id uuid primary key default gen_random_uuid(),
  team_id uuid not null references public.teams on delete cascade,
  name text not null check (char_length(name) between 1 and 40),
  color text not null default '#5B8DEF' check (color ~ '^#[0-9A-Fa-f]{6}$'),
  created_at timestamptz not null default now(),
  unique (id, team_id)
);
create unique index on public.team_tags (team_id, private.fold(name));

create table public.business_tags (
  business_id uuid not null references public.businesses on delete cascade,
  tag_id uuid not null,
  team_id uuid not null,
  primary key (business_id, tag_id),
  foreign key (tag_id, team_id) references public.team_tags (id, team_id) on delete cascade
);
create index on public.business_tags (tag_id);

create table public.call_scripts (
  id uuid primary key default gen_random_uuid(),
  team_id uuid not null references public.teams on delete cascade,
  category_id uuid references public.categories on delete cascade,
  body text not null check (char_length(body) between 1 and 10000),
  created_at timestamptz not null default now()
);
create unique index on public.call_scripts (team_id, coalesce(category_id, '00000000-0000-0000-0000-000000000000'));

create table public.business_reports (
  id uuid primary key default gen_random_uuid(),
  team_id uuid not null references public.teams on delete cascade,
  business_id uuid references public.businesses on delete set null,
  kind text not null check (kind in ('closed', 'wrong_phone', 'duplicate', 'wrong_location', 'other')),
  note text check (char_length(note) <= 2000),
  created_by uuid not null default auth.uid(),
  created_at timestamptz not null default now(),
  resolved_at timestamptz,
  resolved_by uuid
);
create index on public.business_reports (team_id, business_id) where resolved_at is null;
create index on public.business_reports (created_at desc) where resolved_at is null;

-- Businesses that asked not to be called, or were erased on request; kept
-- so that catalogue updates do not bring them back.
create table public.do_not_call (
  id uuid primary key default gen_random_uuid(),
  business_id uuid unique references public.businesses on delete set null,
  name text not null,
  phone text,
  reason text,
  erased boolean not null default false,
  created_by uuid,
  created_at timestamptz not null default now()
);
create index on public.do_not_call (phone);

create table public.area_assignments (
  member_id uuid not null references public.team_members on delete cascade,
  area_id uuid not null references public.areas on delete cascade,
  team_id uuid not null references public.teams on delete cascade,
  primary key (member_id, area_id)
);
create index on public.area_assignments (team_id);

create table public.business_assignments (
  team_id uuid not null references public.teams on delete cascade,
  business_id uuid not null references public.businesses on delete cascade,
  user_id uuid not null,
  assigned_by uuid,
  assigned_at timestamptz not null default now(),
  primary key (team_id, business_id)
);

create table public.personal_routes (
  user_id uuid not null references auth.users on delete cascade,
  team_id uuid not null references public.teams on delete cascade,
  route_day date not null,
  business_ids uuid[] check (cardinality(business_ids) <= 200),
  updated_at timestamptz not null default now(),
  primary key (user_id, team_id, route_day)
);

create table public.business_submissions (
  id uuid primary key default gen_random_uuid(),
  submitted_by uuid not null references auth.users on delete cascade,
  name text not null,
  category_id uuid not null references public.categories,
  area_id uuid not null references public.areas,
  address text not null,
  phone text,
  website text,
  lat double precision not null,
  lng double precision not null,
  status text not null default 'pending' check (status in ('pending', 'approved', 'rejected', 'duplicate')),
  review_note text,
  reviewed_by uuid,
  reviewed_at timestamptz,
  business_id uuid references public.businesses on delete set null,
  created_at timestamptz not null default now()
);
create index on public.business_submissions (submitted_by, created_at desc);
create index on public.business_submissions (status, created_at desc);

create table public.alert_subscriptions (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null default auth.uid() references auth.users on delete cascade,
  team_id uuid not null references public.teams on delete cascade,
  area_ids uuid[] not null default '{}',
  category_ids uuid[] not null default '{}',
  active boolean not null default true,
  created_at timestamptz not null default now()
);
create index on public.alert_subscriptions (user_id);

create table public.notifications (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users on delete cascade,
  business_id uuid not null references public.businesses on delete cascade,
  created_at timestamptz not null default now(),
  read_at timestamptz
);
create index on public.notifications (user_id, created_at desc);

-- Per-user choices.
create table private.user_settings (
  user_id uuid primary key references auth.users on delete cascade,
  gemi_digest boolean
);

-- Application administrators and the second-factor policy.
create table private.app_admins (
  user_id uuid primary key references auth.users on delete cascade,
  mfa_activated_at timestamptz
);

create table private.mfa_policy (
  only_row boolean primary key default true check (only_row),
  admins_required boolean not null default true,
  members_required boolean not null default false
);
insert into private.mfa_policy default values;

-- Daily quotas: Google look-ups and debtor checks per user and day.
create table private.daily_usage (
  user_id uuid not null references auth.users on delete cascade,
  kind text not null check (kind in ('google_lookup', 'debtor_check')),
  day date not null,
  used integer not null default 0,
  primary key (user_id, kind, day)
);

-- Pairs of businesses an administrator declared different.
create table private.separate_pairs (
  a uuid not null references public.businesses on delete cascade,
  b uuid not null references public.businesses on delete cascade,
  decided_by uuid,
  decided_at timestamptz not null default now(),
  primary key (a, b),
  check (a < b)
);
