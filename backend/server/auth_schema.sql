-- The local authentication service's own state, beside the accounts of
-- auth.users (which the migrations create). Applied by tessaro-backend at
-- start; every statement may run again. A hosted backend has its own.
create extension if not exists pgcrypto with schema extensions;

alter table auth.users add column if not exists encrypted_password text;
alter table auth.users add column if not exists last_sign_in_at timestamptz;

-- A refresh token is used once: refreshing revokes it and issues the next.
create table if not exists auth.local_refresh_tokens (
  token_hash text primary key,
  user_id uuid not null references auth.users (id) on delete cascade,
  session_id uuid not null,
  aal text not null,
  amr text not null,
  revoked boolean not null default false,
  created_at timestamptz not null default now()
);
create index if not exists local_refresh_tokens_session on auth.local_refresh_tokens (session_id);

-- E-mail codes ("signup" confirms an account, "email" signs in), kept hashed.
create table if not exists auth.local_email_codes (
  email text not null,
  kind text not null check (kind in ('signup', 'email')),
  code_hash text not null,
  expires_at timestamptz not null,
  created_at timestamptz not null default now(),
  primary key (email, kind)
);

create table if not exists auth.local_factors (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  friendly_name text,
  secret text not null,
  status text not null default 'unverified' check (status in ('unverified', 'verified')),
  created_at timestamptz not null default now()
);

create table if not exists auth.local_challenges (
  id uuid primary key default gen_random_uuid(),
  factor_id uuid not null references auth.local_factors (id) on delete cascade,
  expires_at timestamptz not null default now() + interval '5 minutes'
);

-- A browser sign-in between the provider's consent and the code exchange.
create table if not exists auth.local_flows (
  id uuid primary key default gen_random_uuid(),
  code_challenge text not null,
  redirect_to text not null,
  auth_code text unique,
  user_id uuid references auth.users (id) on delete cascade,
  expires_at timestamptz not null default now() + interval '10 minutes'
);

revoke all on auth.local_refresh_tokens, auth.local_email_codes, auth.local_factors, auth.local_challenges,
  auth.local_flows from public, anon, authenticated;
